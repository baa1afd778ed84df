// Component signatures: every way a download can fail to be trusted, and the
// ways it must still be trusted.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include <openssl/pem.h>

#include "ParcTrust.h"
#include "TrustFixture.h"

namespace
{

// Chooses how the trust file is built: from the named keys, or as an empty, absent, non-PEM,
// private-key-bearing or damaged file.
enum class KeyFile
{
    Keys,
    Empty,
    Missing,
    Garbage,
    PrivateKeyInside,
    DamagedBlock
};
// At most one change made after signing: to the signature file, to the component file, or the
// removal of either.
enum class Tamper
{
    None,
    TruncateSig,
    EmptySig,
    MissingSig,
    ExtraSigByte,
    FlipFileByte,
    AppendFileByte,
    MissingFile,
    OversizedSig,
};

// One row of the table; the signature is always made from signer and signedName over a fresh
// pattern file, and only then are the key file built and the tamper applied.
struct ComponentCase
{
    const char* label;
    KeyFile keyFile;
    // Key names written into the key file in this order; SecondKeyOfFileMatches puts the signer
    // third, after two keys that do not match it.
    std::vector<std::string> trusted;
    // Name of the key the signature is made with; it need not be among the trusted keys.
    const char* signer;
    const char* signedName;
    // Name passed to the verifier, which must match signedName byte for byte; NameDiffersInCase
    // differs only in the case of the first letter.
    const char* checkedName;
    Tamper tamper;
    size_t fileSize;
    // When true, the test expects 1 and an empty error text; errorHas is then not looked at.
    bool verifies;
    // Looked for as a substring of the error text, so "key file" also matches longer reasons.
    const char* errorHas; // part of the reason on failure
};

// 150000 bytes, shared by every case except EmptyComponentFile, which signs a file of 0 bytes.
const size_t kFileSize = 150 * 1000; // several read chunks

// Found through argument-dependent lookup, so gtest prints a failing parameter by its label.
std::ostream& operator<<(std::ostream& os, const ComponentCase& c)
{
    return os << c.label;
}

// Each label also becomes the test name through the generator below, so labels must stay unique
// and use only letters, digits and underscores.
const ComponentCase kCases[] = {
    {"GoodEc", KeyFile::Keys, {"ec"}, "ec", "Parcelane.dll", "Parcelane.dll", Tamper::None, kFileSize, true, ""},
    {"GoodRsa2048", KeyFile::Keys, {"rsa"}, "rsa", "Parcelane.dll", "Parcelane.dll", Tamper::None, kFileSize, true, ""},
    {"EmptyComponentFile", KeyFile::Keys, {"ec"}, "ec", "readme.txt", "readme.txt", Tamper::None, 0, true, ""},
    {"SecondKeyOfFileMatches",
     KeyFile::Keys,
     {"ec-other", "rsa", "ec"},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     true,
     ""},
    {"WeakKeyInFileIgnoredGoodKeyUsed",
     KeyFile::Keys,
     {"rsa1024", "ec"},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     true,
     ""},
    {"WrongKey",
     KeyFile::Keys,
     {"ec"},
     "ec-other",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     false,
     "does not verify"},
    {"RsaSignatureEcTrusted",
     KeyFile::Keys,
     {"ec"},
     "rsa",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     false,
     "does not verify"},
    {"SignedForOtherName",
     KeyFile::Keys,
     {"ec"},
     "ec",
     "Parcmenu.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     false,
     "does not verify"},
    {"NameDiffersInCase",
     KeyFile::Keys,
     {"rsa"},
     "rsa",
     "parcelane.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     false,
     "does not verify"},
    {"TruncatedSignatureEc",
     KeyFile::Keys,
     {"ec"},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::TruncateSig,
     kFileSize,
     false,
     "does not verify"},
    {"TruncatedSignatureRsa",
     KeyFile::Keys,
     {"rsa"},
     "rsa",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::TruncateSig,
     kFileSize,
     false,
     "does not verify"},
    {"SignatureWithExtraByte",
     KeyFile::Keys,
     {"ec"},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::ExtraSigByte,
     kFileSize,
     false,
     "does not verify"},
    {"EmptySignatureFile",
     KeyFile::Keys,
     {"ec"},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::EmptySig,
     kFileSize,
     false,
     "is empty"},
    {"OversizedSignatureFile",
     KeyFile::Keys,
     {"ec"},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::OversizedSig,
     kFileSize,
     false,
     "too large"},
    {"MissingSignatureFile",
     KeyFile::Keys,
     {"ec"},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::MissingSig,
     kFileSize,
     false,
     "cannot read signature file"},
    {"ModifiedFileByte",
     KeyFile::Keys,
     {"ec"},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::FlipFileByte,
     kFileSize,
     false,
     "does not verify"},
    {"AppendedFileByte",
     KeyFile::Keys,
     {"rsa"},
     "rsa",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::AppendFileByte,
     kFileSize,
     false,
     "does not verify"},
    {"MissingComponentFile",
     KeyFile::Keys,
     {"ec"},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::MissingFile,
     kFileSize,
     false,
     "cannot read component file"},
    {"EmptyKeyFile",
     KeyFile::Empty,
     {},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     false,
     "no public key"},
    {"MissingKeyFile",
     KeyFile::Missing,
     {},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     false,
     "cannot read key file"},
    {"KeyFileWithoutPem",
     KeyFile::Garbage,
     {},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     false,
     "no public key"},
    {"KeyFileHoldsPrivateKey",
     KeyFile::PrivateKeyInside,
     {"ec"},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     false,
     "only public keys"},
    {"KeyFileDamagedBlock",
     KeyFile::DamagedBlock,
     {"ec"},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     false,
     "key file"},
    {"Rsa1024Rejected",
     KeyFile::Keys,
     {"rsa1024"},
     "rsa1024",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     false,
     "no accepted key"},
    {"P384Rejected",
     KeyFile::Keys,
     {"p384"},
     "p384",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     false,
     "no accepted key"},
    {"Secp256k1Rejected",
     KeyFile::Keys,
     {"secp256k1"},
     "secp256k1",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     false,
     "no accepted key"},
    {"WeakSignerBesideGoodKey",
     KeyFile::Keys,
     {"ec", "rsa1024"},
     "rsa1024",
     "Parcelane.dll",
     "Parcelane.dll",
     Tamper::None,
     kFileSize,
     false,
     "1 weak or unsupported"},
    {"EmptyInstallName",
     KeyFile::Keys,
     {"ec"},
     "ec",
     "Parcelane.dll",
     "",
     Tamper::None,
     kFileSize,
     false,
     "install name is empty"},
    {"InstallNameWithLineBreak",
     KeyFile::Keys,
     {"ec"},
     "ec",
     "Parcelane.dll",
     "Parcelane.dll\nx",
     Tamper::None,
     kFileSize,
     false,
     "line break"},
};

// Deterministic filler: the same size and seed always give the same bytes, so a signature stays
// reproducible without storing a fixture file.
std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned x = seed;
    for (char& b : bytes)
    {
        // One linear congruential step on 32-bit unsigned arithmetic, which wraps rather than
        // overflows.
        x = x * 1103515245u + 12345u;
        // The cast keeps bits 16 to 23 of the state; the low bits of such a generator repeat with
        // short periods.
        b = static_cast<char>(x >> 16);
    }
    return bytes;
}

class ComponentSignature : public TrustFixture, public ::testing::WithParamInterface<ComponentCase>
{
};

TEST_P(ComponentSignature, Verifies)
{
    const ComponentCase& c = GetParam();
    // Each case gets its own file names from its label, so the cases never share a component,
    // signature or key file.
    const std::string file = PathOf(std::string(c.label) + ".bin");
    const std::string sig = file + ".sig";
    // The Keys branches build this file through WriteKeyFile under the same name and later read it
    // back from keyFile, so both must resolve to one path.
    std::string keyFile = PathOf(std::string(c.label) + ".pem");

    WriteFile(file, Pattern(c.fileSize, 7));
    // Signing comes before any key-file or tamper step, so the signature always covers the
    // untouched file and signedName.
    ASSERT_TRUE(SignComponent(c.signer, c.signedName, file, sig));

    switch (c.keyFile)
    {
    case KeyFile::Keys:
        WriteKeyFile(std::string(c.label) + ".pem", c.trusted);
        break;
    case KeyFile::Empty:
        WriteFile(keyFile, "");
        break;
    case KeyFile::Missing:
        break;
    case KeyFile::Garbage:
        WriteFile(keyFile, "not a key\njust text\n");
        break;
    // Valid trusted keys are written first, and a private key is appended after them; the case
    // expects "only public keys", so the file is refused even though an acceptable key comes
    // before the private one.
    case KeyFile::PrivateKeyInside: {
        WriteKeyFile(std::string(c.label) + ".pem", c.trusted);
        BioPtr bio(BIO_new(BIO_s_mem()));
        PEM_write_bio_PrivateKey(bio.get(), Key("ec-other"), nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        // data points into memory owned by the BIO, so it is copied into a std::string while bio
        // is still alive.
        const long n = BIO_get_mem_data(bio.get(), &data);
        WriteFile(keyFile, ReadFile(keyFile) + std::string(data, static_cast<size_t>(n)));
        break;
    }
    case KeyFile::DamagedBlock: {
        // The good keys stay in front; the appended block has PEM markers but a broken body, and
        // the case expects an error naming the key file instead of the block being skipped.
        WriteKeyFile(std::string(c.label) + ".pem", c.trusted);
        std::string pem = ReadFile(keyFile);
        pem += "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE!!!!\n"
               "-----END PUBLIC KEY-----\n";
        WriteFile(keyFile, pem);
        break;
    }
    }

    // Read before tampering, so truncation and appending work from the signer's original bytes; in
    // the MissingSig case the file is removed only afterwards.
    std::string sigBytes = ReadFile(sig);
    switch (c.tamper)
    {
    case Tamper::None:
        break;
    case Tamper::TruncateSig:
        // Drops the final byte; both EC and RSA signatures are expected to fail with "does not
        // verify", not with a parse-specific message.
        WriteFile(sig, sigBytes.substr(0, sigBytes.size() - 1));
        break;
    case Tamper::EmptySig:
        WriteFile(sig, "");
        break;
    case Tamper::MissingSig:
        std::remove(sig.c_str());
        break;
    case Tamper::ExtraSigByte:
        // A single trailing NUL byte after an otherwise valid signature must also fail.
        WriteFile(sig, sigBytes + '\0');
        break;
    case Tamper::OversizedSig:
        // 5000 extra bytes; the case expects a size refusal ("too large") instead of a
        // verification attempt.
        WriteFile(sig, sigBytes + std::string(5000, 'x'));
        break;
    case Tamper::FlipFileByte: {
        std::string bytes = ReadFile(file);
        // Flips the lowest bit of the middle byte, index 75000 for the 150000-byte file.
        bytes[bytes.size() / 2] ^= 0x01;
        WriteFile(file, bytes);
        break;
    }
    case Tamper::AppendFileByte:
        WriteFile(file, ReadFile(file) + 'x');
        break;
    case Tamper::MissingFile:
        std::remove(file.c_str());
        break;
    }

    // Prefilled, so the success branch proves the verifier actively wrote an empty string and did
    // not just leave the buffer alone.
    char err[512] = "untouched";
    const int result =
        ParcTrust_VerifyComponent(keyFile.c_str(), c.checkedName, file.c_str(), sig.c_str(), err, sizeof err);
    if (c.verifies)
    {
        EXPECT_EQ(result, 1) << err;
        EXPECT_STREQ(err, "");
    }
    else
    {
        EXPECT_EQ(result, 0);
        // The failure branch checks only the result and that errorHas occurs somewhere in the
        // text.
        EXPECT_NE(std::string(err).find(c.errorHas), std::string::npos) << err;
    }
}

// The label-based name generator gives each instance a readable name such as
// Cases/ComponentSignature.Verifies/GoodEc.
INSTANTIATE_TEST_SUITE_P(Cases, ComponentSignature, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ComponentCase>& info) {
                             return std::string(info.param.label);
                         });

class ComponentSignatureApi : public TrustFixture
{
};

TEST_F(ComponentSignatureApi, NullArgumentsFailClosed)
{
    // The key file is written only under the name null-args.pem; the final call shows these same
    // arguments verify, so each earlier 0 comes from its single null argument.
    const std::string keyFile = WriteKeyFile("null-args.pem", {"ec"});
    const std::string file = PathOf("null-args.bin");
    WriteFile(file, "data");
    ASSERT_TRUE(SignComponent("ec", "a.dll", file, file + ".sig"));
    const std::string sig = file + ".sig";

    // A null error buffer with size 0 is accepted in every call, both on failure and on success.
    EXPECT_EQ(ParcTrust_VerifyComponent(nullptr, "a.dll", file.c_str(), sig.c_str(), nullptr, 0), 0);
    EXPECT_EQ(ParcTrust_VerifyComponent(keyFile.c_str(), nullptr, file.c_str(), sig.c_str(), nullptr, 0), 0);
    EXPECT_EQ(ParcTrust_VerifyComponent(keyFile.c_str(), "a.dll", nullptr, sig.c_str(), nullptr, 0), 0);
    EXPECT_EQ(ParcTrust_VerifyComponent(keyFile.c_str(), "a.dll", file.c_str(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(ParcTrust_VerifyComponent(keyFile.c_str(), "a.dll", file.c_str(), sig.c_str(), nullptr, 0), 1);
}

// Every path here is absent, and the text is expected to start with "cannot ".
TEST_F(ComponentSignatureApi, ErrorTextIsCutToTheBuffer)
{
    // Eight bytes hold seven characters and the terminator, so "cannot " is exactly what fits; the
    // 'z' fill shows the terminator is written.
    char err[8];
    std::memset(err, 'z', sizeof err);
    EXPECT_EQ(ParcTrust_VerifyComponent(PathOf("absent.pem").c_str(), "a.dll", "/nonexistent", "/nonexistent.sig", err,
                                        sizeof err),
              0);
    EXPECT_EQ(std::string(err), "cannot ");

    // With a one-byte buffer only the terminator fits, so the text must be empty, not left as 'z'.
    char one[1] = {'z'};
    EXPECT_EQ(ParcTrust_VerifyComponent(PathOf("absent.pem").c_str(), "a.dll", "/nonexistent", "/nonexistent.sig", one,
                                        sizeof one),
              0);
    EXPECT_EQ(one[0], '\0');
}

// The bytes a caller read once verify exactly as the file they came from:
// another byte, another name or a missing buffer do not.
TEST_F(ComponentSignatureApi, BytesInMemoryVerifyAsTheirFile)
{
    const std::string keyFile = WriteKeyFile("bytes.pem", {"ec", "rsa"});
    char err[256] = "";
    // One store is loaded from a file with EC and RSA keys and reused for every case, unlike the
    // path-based calls that read the key file each time.
    ParcTrustStore* store = ParcTrust_LoadStore(keyFile.c_str(), err, sizeof err);
    ASSERT_NE(store, nullptr) << err;
    struct Case
    {
        const char* label;
        std::string signedBytes;
        const char* signedName;
        std::string checkedBytes;
        bool nullData;
        int verifies;
    };
    // The checked name is always "a.dll"; only signedName varies, so the "b.dll" row fails on the
    // name alone.
    const Case cases[] = {
        {"the signed bytes", "component bytes", "a.dll", "component bytes", false, 1},
        {"no bytes at all", "", "a.dll", "", false, 1},
        {"one byte changed", "component bytes", "a.dll", "component bytez", false, 0},
        {"one byte more", "component bytes", "a.dll", "component bytes!", false, 0},
        {"signed for another name", "component bytes", "b.dll", "component bytes", false, 0},
        {"a missing buffer", "component bytes", "a.dll", "component bytes", true, 0},
    };
    // Each iteration rewrites the same component and signature file, so every case is signed fresh
    // by the RSA key.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string file = PathOf("bytes.bin");
        WriteFile(file, c.signedBytes);
        ASSERT_TRUE(SignComponent("rsa", c.signedName, file, file + ".sig"));
        // For "a missing buffer" a null pointer goes with a nonzero size, which must yield 0; "no
        // bytes at all" passes a non-null pointer with size 0, which must verify.
        const unsigned char* data =
            c.nullData ? nullptr : reinterpret_cast<const unsigned char*>(c.checkedBytes.data());
        EXPECT_EQ(c.verifies, ParcTrust_VerifyComponentBytesWith(store, "a.dll", data, c.checkedBytes.size(),
                                                                 (file + ".sig").c_str(), err, sizeof err))
            << err;
    }
    // The store is freed only after every case has run.
    ParcTrust_FreeStore(store);
}

// ru_maxrss is the process's peak resident size, in kilobytes on Linux; as a high-water mark it
// only grows, so a difference counts only growth beyond the earlier peak.
long MaxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// 64 MiB: verified by streaming (peak memory barely moves), and its very last
// byte is still covered by the signature.
TEST_F(ComponentSignatureApi, LargeFileIsStreamed)
{
    // 64 << 20 is 67108864 bytes, written as 64 blocks of 1 MiB.
    const size_t kSize = 64u << 20;
    const std::string file = PathOf("large.bin");
    const std::string sig = file + ".sig";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::string block = Pattern(1u << 20, 3);
        for (size_t done = 0; done < kSize; done += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        ASSERT_TRUE(out.good());
    }
    ASSERT_TRUE(SignComponent("rsa", "big.dat", file, sig));
    const std::string keyFile = WriteKeyFile("large.pem", {"ec", "rsa"});

    const long before = MaxRssKiB();
    char err[256];
    EXPECT_EQ(ParcTrust_VerifyComponent(keyFile.c_str(), "big.dat", file.c_str(), sig.c_str(), err, sizeof err), 1)
        << err;
    // 16 * 1024 KiB is 16 MiB; holding the whole 64 MiB file in memory would raise the peak well
    // past that.
    EXPECT_LT(MaxRssKiB() - before, 16 * 1024) << "verification grew the process by more than 16 MiB";

    {
        // Flips the lowest bit of the final byte in place, so the file is not read or rewritten as
        // a whole; the scope closes the stream before the second verification.
        std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
        io.seekg(static_cast<std::streamoff>(kSize - 1));
        const char last = static_cast<char>(io.get());
        io.seekp(static_cast<std::streamoff>(kSize - 1));
        io.put(static_cast<char>(last ^ 0x01));
        ASSERT_TRUE(io.good());
    }
    EXPECT_EQ(ParcTrust_VerifyComponent(keyFile.c_str(), "big.dat", file.c_str(), sig.c_str(), err, sizeof err), 0);
    // Removes the 64 MiB file so it does not stay behind in the test directory.
    std::remove(file.c_str());
}

} // namespace
