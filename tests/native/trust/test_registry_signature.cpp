// Registry entries of the update answer: written only with a good signature.
#include "CBase64.h"
#include "ParcTrust.h"
#include "TrustFixture.h"

namespace
{

// The four strings a registry signature covers, passed in this order to both SignRegistry and
// ParcTrust_VerifyRegistryEntry.
struct Entry
{
    std::string hkey, path, key, value;
};

// How a case alters the base64 text from SignRegistry before it is verified. AsSigned leaves the
// text unchanged.
enum class Sig
{
    AsSigned,
    Empty,
    // The text itself is left alone; at the call, a null pointer is passed instead of it.
    Null,
    BadCharacter,
    BadPadding,
    WithLineBreak,
    // Appends two characters, so the length is no longer a multiple of four.
    MissingPadding,
    // Drops the last four-character group. The rest is still well-formed base64, so the refusal
    // must come from verification and not from decoding.
    Truncated
};

// One row of the table. It holds the key names put in the key file, the key that signs, and the
// entry signed against the entry checked. It also holds the alteration and the outcome. errorHas
// is a substring the error text must contain, and is looked at only when verification must fail.
struct RegistryCase
{
    const char* label;
    std::vector<std::string> trusted; // empty: no key file
    // Need not be in trusted: "ec-other" signs with a key the file does not hold.
    const char* signer;
    Entry signedEntry;
    Entry checkedEntry;
    Sig sig;
    bool verifies;
    const char* errorHas;
};

// The entry used by most rows; altered copies of it are made with With.
const Entry kEntry = {"HKEY_CURRENT_USER", "Software\\Parcelane\\Settings", "update url",
                      "http://updates.example/clientupdates"};

// e is taken by value, so kEntry stays as it is. The member pointer picks the one field to
// replace. For example, With(kEntry, &Entry::value, "x") gives kEntry with only value set to "x".
Entry With(Entry e, std::string Entry::*field, const std::string& text)
{
    e.*field = text;
    return e;
}

// Lets gtest print a failing parameter by its label instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const RegistryCase& c)
{
    return os << c.label;
}

// Each row becomes one test instance named by its label. Rows with verifies false expect result 0
// and errorHas inside the error text.
const RegistryCase kCases[] = {
    {"GoodEc", {"ec"}, "ec", kEntry, kEntry, Sig::AsSigned, true, ""},
    {"GoodRsa", {"rsa"}, "rsa", kEntry, kEntry, Sig::AsSigned, true, ""},
    {"SecondKeyMatches", {"ec", "rsa"}, "rsa", kEntry, kEntry, Sig::AsSigned, true, ""},
    {"EmptyFieldsAndMultiLineValue",
     {"ec"},
     "ec",
     {"", "", "", "line1\nline2"},
     {"", "", "", "line1\nline2"},
     Sig::AsSigned,
     true,
     ""},
    {"AlteredValue",
     {"ec"},
     "ec",
     kEntry,
     With(kEntry, &Entry::value, "http://evil.example/"),
     Sig::AsSigned,
     false,
     "does not verify"},
    {"AlteredHkey",
     {"ec"},
     "ec",
     kEntry,
     With(kEntry, &Entry::hkey, "HKEY_LOCAL_MACHINE"),
     Sig::AsSigned,
     false,
     "does not verify"},
    {"AlteredPath",
     {"rsa"},
     "rsa",
     kEntry,
     With(kEntry, &Entry::path, "Software\\Other"),
     Sig::AsSigned,
     false,
     "does not verify"},
    {"AlteredKey", {"ec"}, "ec", kEntry, With(kEntry, &Entry::key, "version"), Sig::AsSigned, false, "does not verify"},
    // Moving text across the field boundary must not keep the signature valid.
    {"FieldBoundaryMoved",
     {"ec"},
     "ec",
     {"A", "B", "C", "D"},
     {"A", "B", "", "C\nD"},
     Sig::AsSigned,
     false,
     "does not verify"},
    {"KeyWithLineBreak",
     {"ec"},
     "ec",
     {"A", "B", "C", "D"},
     {"A", "B\nC", "", "D"},
     Sig::AsSigned,
     false,
     "line break"},
    {"WrongKey", {"ec"}, "ec-other", kEntry, kEntry, Sig::AsSigned, false, "does not verify"},
    {"WeakKeyRejected", {"rsa1024"}, "rsa1024", kEntry, kEntry, Sig::AsSigned, false, "no accepted key"},
    {"NoKeyFile", {}, "ec", kEntry, kEntry, Sig::AsSigned, false, "cannot read key file"},
    {"Unsigned", {"ec"}, "ec", kEntry, kEntry, Sig::Empty, false, "no signature"},
    {"NullSignature", {"ec"}, "ec", kEntry, kEntry, Sig::Null, false, "no signature"},
    {"BadBase64Character", {"ec"}, "ec", kEntry, kEntry, Sig::BadCharacter, false, "not valid base64"},
    {"BadBase64Padding", {"ec"}, "ec", kEntry, kEntry, Sig::BadPadding, false, "not valid base64"},
    {"Base64WithLineBreak", {"ec"}, "ec", kEntry, kEntry, Sig::WithLineBreak, false, "not valid base64"},
    {"Base64MissingPadding", {"ec"}, "ec", kEntry, kEntry, Sig::MissingPadding, false, "not valid base64"},
    {"TruncatedSignature", {"rsa"}, "rsa", kEntry, kEntry, Sig::Truncated, false, "does not verify"},
};

// TrustFixture supplies PathOf, WriteKeyFile and SignRegistry; the parameter is one kCases row.
class RegistrySignature : public TrustFixture, public ::testing::WithParamInterface<RegistryCase>
{
};

TEST_P(RegistrySignature, Verifies)
{
    const RegistryCase& c = GetParam();
    // With no trusted keys, only a path is formed and no file is written there, so the read fails.
    // Otherwise each case writes its own file, named after its label.
    const std::string keyFile = c.trusted.empty() ? PathOf("registry-absent.pem")
                                                  : WriteKeyFile(std::string("reg-") + c.label + ".pem", c.trusted);
    const Entry& s = c.signedEntry;
    // The signature covers signedEntry, while checkedEntry is what gets verified below; the
    // altered rows test the difference between the two.
    std::string sig = SignRegistry(c.signer, s.hkey, s.path, s.key, s.value);
    // The alterations below need a non-empty text of whole four-character groups.
    ASSERT_FALSE(sig.empty());
    ASSERT_EQ(sig.size() % 4, 0u);

    switch (c.sig)
    {
    case Sig::AsSigned:
        break;
    case Sig::Empty:
        sig.clear();
        break;
    case Sig::Null:
        break;
    case Sig::BadCharacter:
        // '*' is outside the base64 alphabet. Placing it at the middle keeps it away from the
        // padding.
        sig[sig.size() / 2] = '*';
        break;
    case Sig::BadPadding:
        // Puts padding where the first data character was.
        sig = "=" + sig.substr(1);
        break;
    case Sig::WithLineBreak:
        // The line break goes in the middle of the text, where the decoder must refuse it.
        sig.insert(sig.size() / 2, "\n");
        break;
    case Sig::MissingPadding:
        // With a 344-character signature, this gives 346 characters: two left over after whole
        // groups.
        sig += "AB";
        break;
    case Sig::Truncated:
        // For a 344-character text ending in "==", this leaves 340 characters that decode to one
        // byte fewer.
        sig.resize(sig.size() - 4);
        break;
    }

    const Entry& e = c.checkedEntry;
    // Prefilled so that a success case shows the function wrote an empty message, rather than
    // leaving the buffer untouched.
    char err[512] = "untouched";
    // The Null case passes nullptr here, even though sig still holds the signed text.
    const int result =
        ParcTrust_VerifyRegistryEntry(keyFile.c_str(), e.hkey.c_str(), e.path.c_str(), e.key.c_str(), e.value.c_str(),
                                      c.sig == Sig::Null ? nullptr : sig.c_str(), err, sizeof err);
    if (c.verifies)
    {
        EXPECT_EQ(result, 1) << err;
        EXPECT_STREQ(err, "");
    }
    else
    {
        EXPECT_EQ(result, 0);
        // The error is matched as a substring, so a message may carry more detail around errorHas.
        EXPECT_NE(std::string(err).find(c.errorHas), std::string::npos) << err;
    }
}

// Test names come from the labels, so each label must be unique and valid as a gtest name.
INSTANTIATE_TEST_SUITE_P(Cases, RegistrySignature, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RegistryCase>& info) {
                             return std::string(info.param.label);
                         });

class SignatureDomains : public TrustFixture
{
};

// A component signature is no registry signature, even over the same text.
TEST_F(SignatureDomains, ComponentSignatureDoesNotServeAsRegistrySignature)
{
    // Trusts the same ec key that makes the component signature below, so a refusal cannot come
    // from a wrong key.
    const std::string keyFile = WriteKeyFile("reg-domain.pem", {"ec"});
    const std::string file = PathOf("reg-domain.bin");
    WriteFile(file, "B\nC\nD");
    ASSERT_TRUE(SignComponent("ec", "A", file, file + ".sig"));
    // The .sig file holds raw bytes, while the registry check takes base64 text, so the bytes are
    // encoded first.
    const std::string raw = ReadFile(file + ".sig");
    const std::string encoded = CBase64::Encode(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    // Only the result is checked; the text written to err is not.
    char err[256];
    EXPECT_EQ(ParcTrust_VerifyRegistryEntry(keyFile.c_str(), "A", "B", "C", "D", encoded.c_str(), err, sizeof err), 0);
}

// The RFC 4648 test vectors, both ways; the decoder refuses what it must.
TEST(Base64, KnownVectors)
{
    // Pairs of raw bytes and their base64. The last pair is built with an explicit length of 3, so
    // its trailing zero byte is kept.
    const std::pair<std::string, std::string> vectors[] = {
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& v : vectors)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(v.first.data());
        // Each vector must encode to exactly its text and decode back to the same bytes.
        EXPECT_EQ(CBase64::Encode(bytes, v.first.size()), v.second);
        std::vector<unsigned char> out;
        ASSERT_TRUE(CBase64::Decode(v.second, out)) << v.second;
        EXPECT_EQ(std::string(out.begin(), out.end()), v.first);
    }
    // Each of these texts must be refused: short padding, too much padding, data after padding,
    // and padding in mid-text. So must a space, a trailing line break, and '-' and '_' from the
    // URL-safe alphabet.
    for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zg==Zg==", "Zm 9v", "Zm9v\n", "-_8A"})
    {
        std::vector<unsigned char> out;
        EXPECT_FALSE(CBase64::Decode(bad, out)) << bad;
    }
}

} // namespace
