// Public keys that pass every length, exponent and curve rule but for which
// anyone can sign: the private operation follows from the public key alone.
// Each case forges a component signature and shows first that OpenSSL on its
// own accepts it, then that the trust store refuses the key.
#include "CKeyGenerator.h"
#include "CSigner.h"
#include "CSignedMessage.h"
#include "CTrustStore.h"
#include "ParcTrust.h"
#include "RsaForgery.h"
#include "TrustFixture.h"

#include <functional>

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace
{

struct BnCtxFree
{
    void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using BnCtxPtr = std::unique_ptr<BN_CTX, BnCtxFree>;

const char kInstallName[] = "Parcelane.dll";
const std::string kContent(20000, 'c');

BnPtr NewBn()
{
    return BnPtr(BN_new());
}

BnPtr Prime(int bits)
{
    BnPtr p = NewBn();
    EXPECT_EQ(BN_generate_prime_ex(p.get(), bits, 0, nullptr, nullptr, nullptr), 1);
    return p;
}

// The SHA-256 digest of what a component signature covers.
std::string ComponentDigest()
{
    std::string header, err;
    EXPECT_TRUE(CSignedMessage::ComponentHeader(kInstallName, header, err)) << err;
    return Sha256(header + kContent);
}

// OpenSSL will not encode some of these keys again: their PEM from the DER.
std::string PemOfDer(const unsigned char* der, size_t size)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio(bio.get(), PEM_STRING_PUBLIC, "", der, static_cast<long>(size));
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

struct Forgery
{
    EvpPkeyPtr key;
    std::string pem;
    std::string signature;
};

// n with Carmichael value lambda: d = e^-1 mod lambda signs, as for a real
// key, though lambda is plain to see from n.
Forgery ForgeRsa(const BIGNUM* n, const BIGNUM* lambda)
{
    Forgery forgery;
    BnCtxPtr ctx(BN_CTX_new());
    BnPtr e = NewBn(), d = NewBn(), m = NewBn(), s = NewBn();
    BN_set_word(e.get(), 65537);
    if (BN_mod_inverse(d.get(), e.get(), lambda, ctx.get()) == nullptr)
        return forgery;
    const size_t size = static_cast<size_t>(BN_num_bytes(n));
    const std::string block = Pkcs1Sha256Block(ComponentDigest(), size);
    BN_bin2bn(reinterpret_cast<const unsigned char*>(block.data()), static_cast<int>(block.size()), m.get());
    BN_mod_exp(s.get(), m.get(), d.get(), n, ctx.get());
    forgery.signature.resize(size);
    BN_bn2binpad(s.get(), reinterpret_cast<unsigned char*>(&forgery.signature[0]), static_cast<int>(size));
    forgery.key = RsaPublicKey(n, e.get());
    if (forgery.key)
        forgery.pem = PublicKeyPem(forgery.key.get());
    return forgery;
}

// A prime of 2048 bits as the modulus: lambda = p - 1.
Forgery PrimeModulus()
{
    BnPtr p = Prime(2048), lambda = NewBn();
    BN_sub(lambda.get(), p.get(), BN_value_one());
    return ForgeRsa(p.get(), lambda.get());
}

// 3 q: lambda = lcm(2, q - 1) = q - 1.
Forgery ModulusWithFactorThree()
{
    BnCtxPtr ctx(BN_CTX_new());
    BnPtr q = Prime(2047), three = NewBn(), n = NewBn(), lambda = NewBn();
    BN_set_word(three.get(), 3);
    BN_mul(n.get(), q.get(), three.get(), ctx.get());
    BN_sub(lambda.get(), q.get(), BN_value_one());
    return ForgeRsa(n.get(), lambda.get());
}

// p squared: lambda = p (p - 1).
Forgery PrimeSquare()
{
    BnCtxPtr ctx(BN_CTX_new());
    BnPtr p = Prime(1024), n = NewBn(), pMinusOne = NewBn(), lambda = NewBn();
    BN_sqr(n.get(), p.get(), ctx.get());
    BN_sub(pMinusOne.get(), p.get(), BN_value_one());
    BN_mul(lambda.get(), p.get(), pMinusOne.get(), ctx.get());
    return ForgeRsa(n.get(), lambda.get());
}

// The P-256 public key that is the point at infinity (the single byte 0).
// With Q at infinity, u1 G + u2 Q is u1 G: choosing R = k G and s = h / k
// gives a valid (r, s) for any digest h.
Forgery PointAtInfinity()
{
    Forgery forgery;
    static const unsigned char kDer[] = {0x30, 0x19, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                         0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                         0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x02, 0x00, 0x00};
    const unsigned char* p = kDer;
    forgery.key.reset(d2i_PUBKEY(nullptr, &p, sizeof kDer));
    if (!forgery.key)
        return forgery;
    forgery.pem = PemOfDer(kDer, sizeof kDer);

    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    BnCtxPtr ctx(BN_CTX_new());
    BnPtr k = NewBn(), r = NewBn(), s = NewBn(), h = NewBn(), kInverse = NewBn();
    EC_POINT* point = EC_POINT_new(group);
    const BIGNUM* order = EC_GROUP_get0_order(group);
    BN_rand_range(k.get(), order);
    if (BN_is_zero(k.get()))
        BN_one(k.get());
    EC_POINT_mul(group, point, k.get(), nullptr, nullptr, ctx.get());
    EC_POINT_get_affine_coordinates(group, point, r.get(), nullptr, ctx.get());
    BN_nnmod(r.get(), r.get(), order, ctx.get());
    const std::string digest = ComponentDigest();
    BN_bin2bn(reinterpret_cast<const unsigned char*>(digest.data()), static_cast<int>(digest.size()), h.get());
    BN_mod_inverse(kInverse.get(), k.get(), order, ctx.get());
    BN_mod_mul(s.get(), h.get(), kInverse.get(), order, ctx.get());

    ECDSA_SIG* sig = ECDSA_SIG_new();
    ECDSA_SIG_set0(sig, r.release(), s.release());
    unsigned char* der = nullptr;
    const int size = i2d_ECDSA_SIG(sig, &der);
    if (size > 0)
        forgery.signature.assign(reinterpret_cast<char*>(der), static_cast<size_t>(size));
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    EC_POINT_free(point);
    EC_GROUP_free(group);
    return forgery;
}

// What OpenSSL says of the signature with no key policy at all.
bool VerifiesWithoutPolicy(EVP_PKEY* key, const std::string& signature)
{
    EvpMdCtxPtr ctx(EVP_MD_CTX_new());
    std::string header, err;
    CSignedMessage::ComponentHeader(kInstallName, header, err);
    const std::string message = header + kContent;
    return EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

class DegenerateKeys : public TrustFixture
{
protected:
    // The component and its signature on disk; the key file of the PEM text.
    int Verify(const std::string& label, const std::string& pem, const std::string& signature, std::string& err)
    {
        const std::string file = PathOf("degenerate-" + label + ".dll");
        WriteFile(file, kContent);
        WriteFile(file + ".sig", signature);
        WriteFile(file + ".pem", pem);
        char reason[512] = "";
        const int result = ParcTrust_VerifyComponent((file + ".pem").c_str(), kInstallName, file.c_str(),
                                                     (file + ".sig").c_str(), reason, sizeof reason);
        err = reason;
        return result;
    }
};

TEST_F(DegenerateKeys, ForgedSignaturesDoNotVerify)
{
    const struct
    {
        const char* label;
        std::function<Forgery()> forge;
    } cases[] = {
        {"rsa-prime-modulus", PrimeModulus},
        {"rsa-factor-three", ModulusWithFactorThree},
        {"rsa-prime-square", PrimeSquare},
        {"p256-point-at-infinity", PointAtInfinity},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        Forgery forgery = c.forge();
        ASSERT_TRUE(forgery.key);
        ASSERT_FALSE(forgery.signature.empty());
        // The forgery is real: only the key check stands in its way.
        ASSERT_TRUE(VerifiesWithoutPolicy(forgery.key.get(), forgery.signature));
        EXPECT_NE(CTrustStore::RefusalOf(forgery.key.get()).find("public key check"), std::string::npos);

        std::string err;
        EXPECT_EQ(Verify(c.label, forgery.pem, forgery.signature, err), 0);
        EXPECT_NE(err.find("no accepted key"), std::string::npos) << err;
        EXPECT_NE(err.find("key 1: key fails the public key check"), std::string::npos) << err;

        // Beside a sound key it is ignored, and the reason is given.
        EXPECT_EQ(Verify(std::string(c.label) + "-beside", forgery.pem + PublicPem("ec"), forgery.signature, err), 0);
        EXPECT_NE(err.find("1 weak or unsupported key(s) in the key file ignored: key 1: key fails the public key"),
                  std::string::npos)
            << err;
    }
}

TEST_F(DegenerateKeys, RealKeysOfEachKindStillVerify)
{
    std::string err;
    EvpPkeyPtr rsa4096 = CKeyGenerator::GenerateRsa(4096, err);
    ASSERT_TRUE(rsa4096) << err;
    EVP_PKEY* keys[] = {Key("rsa"), rsa4096.get(), Key("ec")};
    const char* labels[] = {"rsa2048", "rsa4096", "p256"};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(CTrustStore::RefusalOf(keys[i]), "");
        const std::string file = PathOf(std::string("real-") + labels[i] + ".dll");
        WriteFile(file, kContent);
        CSigner signer;
        EVP_PKEY_up_ref(keys[i]);
        signer.SetKey(EvpPkeyPtr(keys[i]));
        ASSERT_TRUE(signer.SignComponent(kInstallName, file, file + ".sig", err)) << err;
        std::string reason;
        EXPECT_EQ(Verify(std::string("real-") + labels[i], PublicKeyPem(keys[i]), ReadFile(file + ".sig"), reason), 1)
            << reason;
    }
}

} // namespace
