/*
 * Creates, once per program, a private temporary folder and six named keys that the signature
 * tests share. Static helpers write public-key files, read and write files, and sign a component
 * or a registry entry with a named key through CSigner. SetUpTestSuite returns early once s_dir is
 * set, so later suites reuse the same keys, and a static object removes the folder when the
 * program ends.
 */
#include "TrustFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <openssl/pem.h>

#include "CKeyGenerator.h"
#include "CSigner.h"

std::string TrustFixture::s_dir;
std::map<std::string, EvpPkeyPtr> TrustFixture::s_keys;

void TrustFixture::SetUpTestSuite()
{
    if (!s_dir.empty())
        return;
    std::string templ = (std::filesystem::temp_directory_path() / "parctrust-XXXXXX").string();
    // mkdtemp fills in the XXXXXX through the string's own buffer, so templ then holds the created
    // folder's name.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    s_dir = templ;

    struct Spec
    {
        const char* name;
        const char* curve;
        unsigned bits;
    };
    const Spec specs[] = {
        {"ec", "P-256", 0},         {"ec-other", "P-256", 0}, {"rsa", nullptr, 2048},
        {"rsa1024", nullptr, 1024}, {"p384", "P-384", 0},     {"secp256k1", "secp256k1", 0},
    };
    for (const Spec& spec : specs)
    {
        std::string err;
        // A non-null curve selects GenerateEc; RSA specs leave curve null and use bits.
        EvpPkeyPtr key =
            spec.curve ? CKeyGenerator::GenerateEc(spec.curve, err) : CKeyGenerator::GenerateRsa(spec.bits, err);
        ASSERT_TRUE(key) << err;
        s_keys[spec.name] = std::move(key);
    }
}

// Keys and folder are shared by every suite of the program; the folder goes
// when the program ends.
namespace
{
struct DirRemover
{
    // Runs during static destruction at exit; if no suite ever set up, Dir() is empty and nothing
    // is removed.
    ~DirRemover()
    {
        if (!TrustFixture::Dir().empty())
        {
            std::error_code ec;
            std::filesystem::remove_all(TrustFixture::Dir(), ec);
        }
    }
} s_dirRemover;
} // namespace

EVP_PKEY* TrustFixture::Key(const std::string& name)
{
    auto it = s_keys.find(name);
    return it == s_keys.end() ? nullptr : it->second.get();
}

std::string TrustFixture::PublicPem(const std::string& name)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PUBKEY(bio.get(), Key(name));
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

std::string TrustFixture::WriteKeyFile(const std::string& file, const std::vector<std::string>& keys)
{
    std::string pem;
    // The PEM blocks are concatenated in the order given and written over any existing file.
    for (const std::string& key : keys)
        pem += PublicPem(key);
    const std::string path = PathOf(file);
    WriteFile(path, pem);
    return path;
}

void TrustFixture::WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string TrustFixture::ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TrustFixture::SignComponent(const std::string& key, const std::string& installName, const std::string& in,
                                 const std::string& sigOut)
{
    CSigner signer;
    EVP_PKEY* k = Key(key);
    // The extra reference belongs to the pointer handed to the signer, so the reference held in
    // s_keys stays with the map.
    EVP_PKEY_up_ref(k);
    signer.SetKey(EvpPkeyPtr(k));
    std::string err;
    const bool ok = signer.SignComponent(installName, in, sigOut, err);
    // A failure is reported as a non-fatal test failure with the signer's message and is also
    // returned, so the caller can stop.
    EXPECT_TRUE(ok) << err;
    return ok;
}

std::string TrustFixture::SignRegistry(const std::string& key, const std::string& hkey, const std::string& path,
                                       const std::string& name, const std::string& value)
{
    CSigner signer;
    EVP_PKEY* k = Key(key);
    EVP_PKEY_up_ref(k);
    signer.SetKey(EvpPkeyPtr(k));
    std::string base64, err;
    // On failure the test is marked failed and whatever base64 holds is returned.
    EXPECT_TRUE(signer.SignRegistryEntry(hkey, path, name, value, base64, err)) << err;
    return base64;
}
