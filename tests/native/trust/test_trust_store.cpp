// Keys and signature texts that would let a signature be made without the
// private key, or let one signature be written in several ways.
#include "CBase64.h"
#include "CSignedMessage.h"
#include "CTrustStore.h"
#include "ParcTrust.h"
#include "RsaForgery.h"
#include "TrustFixture.h"

#include <openssl/core_names.h>

namespace
{

// The modulus of the fixture's 2048-bit key with another public exponent.
EvpPkeyPtr RsaWithExponent(const std::string& exponentHex)
{
    BIGNUM* n = nullptr;
    if (EVP_PKEY_get_bn_param(TrustFixture::Key("rsa"), OSSL_PKEY_PARAM_RSA_N, &n) != 1)
        return nullptr;
    BnPtr modulus(n);
    BIGNUM* e = nullptr;
    if (BN_hex2bn(&e, exponentHex.c_str()) == 0)
        return nullptr;
    BnPtr exponent(e);

    return RsaPublicKey(modulus.get(), exponent.get());
}

std::string WritePublicKey(const std::string& file, EVP_PKEY* key)
{
    const std::string path = TrustFixture::PathOf(file);
    TrustFixture::WriteFile(path, PublicKeyPem(key));
    return path;
}

const char kHkey[] = "HKEY_CURRENT_USER";
const char kPath[] = "Software\\Parcelane\\Settings";
const char kName[] = "update url";
const char kValue[] = "http://evil.example/clientupdates";

// The PKCS #1 v1.5 block of the entry's SHA-256 digest, as long as the
// modulus: what a signature raised to the exponent must give.
std::string PaddedHashOfEntry(size_t modulusBytes)
{
    std::string message, err;
    EXPECT_TRUE(CSignedMessage::RegistryMessage(kHkey, kPath, kName, kValue, message, err)) << err;
    return Pkcs1Sha256Block(Sha256(message), modulusBytes);
}

class TrustStoreKeys : public TrustFixture
{
};

TEST_F(TrustStoreKeys, RsaExponentMustBeOddAndAtLeast65537)
{
    struct Case
    {
        const char* hex;
        bool accepted;
    } cases[] = {
        {"1", false},
        {"3", false},
        {"FFFF", false},
        {"10000", false},
        {"10001", true},
        {"10003", true},
        {"10002", false},
        {"100000002", false},        // wider than 32 bits, even
        {"10000000000000001", true}, // wider than a 64-bit word, odd
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hex);
        EvpPkeyPtr key = RsaWithExponent(c.hex);
        ASSERT_TRUE(key);
        EXPECT_EQ(CTrustStore::IsAcceptedKey(key.get()), c.accepted);
        const std::string file = WritePublicKey(std::string("rsa-e-") + c.hex + ".pem", key.get());
        CTrustStore store;
        std::string err;
        EXPECT_EQ(store.Load(file.c_str(), err), c.accepted) << err;
        if (!c.accepted)
        {
            EXPECT_NE(err.find("no accepted key"), std::string::npos) << err;
        }
    }
}

// With exponent 1 anyone could sign: the padded hash is its own signature.
TEST_F(TrustStoreKeys, PaddedHashDoesNotVerifyUnderExponentOne)
{
    EvpPkeyPtr key = RsaWithExponent("1");
    ASSERT_TRUE(key);
    const std::string keyFile = WritePublicKey("rsa-e1.pem", key.get());
    const std::string forged = PaddedHashOfEntry(static_cast<size_t>(EVP_PKEY_get_size(key.get())));
    const std::string encoded = CBase64::Encode(reinterpret_cast<const unsigned char*>(forged.data()), forged.size());
    char err[256] = "";
    EXPECT_EQ(
        ParcTrust_VerifyRegistryEntry(keyFile.c_str(), kHkey, kPath, kName, kValue, encoded.c_str(), err, sizeof err),
        0);
    EXPECT_NE(std::string(err).find("no accepted key"), std::string::npos) << err;
}

// Bits of the last character that fall into the padding must be zero.
TEST(Base64, UnusedBitsBeforePaddingMustBeZero)
{
    struct Case
    {
        const char* text;
        bool decodes;
    } cases[] = {
        {"QQ==", true},  {"QR==", false}, {"QX==", false},    {"Qf==", false},     {"Zm8=", true},
        {"Zm9=", false}, {"Zm+=", false}, {"Zm9vYg==", true}, {"Zm9vYh==", false},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> out;
        EXPECT_EQ(CBase64::Decode(c.text, out), c.decodes) << c.text;
    }
}

class SignatureText : public TrustFixture
{
};

// One signature, one text: a second spelling of a good signature is refused.
TEST_F(SignatureText, SecondSpellingOfAGoodSignatureIsRefused)
{
    const std::string keyFile = WriteKeyFile("sig-text.pem", {"rsa"});
    const std::string good = SignRegistry("rsa", kHkey, kPath, kName, kValue);
    // 256 bytes: the text ends in "==", and the last character holds four unused bits.
    ASSERT_EQ(good.size(), 344u);
    ASSERT_EQ(good.substr(good.size() - 2), "==");
    char err[256] = "";
    ASSERT_EQ(
        ParcTrust_VerifyRegistryEntry(keyFile.c_str(), kHkey, kPath, kName, kValue, good.c_str(), err, sizeof err), 1)
        << err;
    std::string other = good;
    // A, Q, g or w become B, R, h or x: same bytes, one unused bit set.
    other[other.size() - 3] = static_cast<char>(other[other.size() - 3] + 1);
    EXPECT_EQ(
        ParcTrust_VerifyRegistryEntry(keyFile.c_str(), kHkey, kPath, kName, kValue, other.c_str(), err, sizeof err), 0);
    EXPECT_NE(std::string(err).find("not valid base64"), std::string::npos) << err;
}

} // namespace
