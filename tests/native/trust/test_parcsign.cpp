// The parcsign command line, as the tests and the local update server use it.
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "CSignedMessage.h"
#include "ParcTrust.h"
#include "TrustFixture.h"

namespace
{

// Outcome of one parcsign run: status is the exit code, or -1 if popen failed or the process did
// not exit normally; out holds only standard output.
struct RunResult
{
    int status;
    std::string out;
};

// Wraps an argument in single quotes for the POSIX shell; each embedded quote becomes '\'' (close,
// escaped quote, reopen), so it's turns into 'it'\''s'.
std::string Quote(const std::string& arg)
{
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the tool through the shell with every argument quoted, so spaces and backslashes in paths,
// registry paths and values reach it unchanged.
RunResult RunParcsign(const std::vector<std::string>& args)
{
    std::string command = Quote(PARCSIGN_EXE);
    for (const std::string& arg : args)
        command += " " + Quote(arg);
    // Standard error is discarded, so tests see only what the tool prints to standard output.
    command += " 2>/dev/null";
    RunResult result{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.out.append(buffer.data(), n);
    // pclose waits for the child and returns its wait status, decoded here into the exit code.
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class Parcsign : public TrustFixture
{
};

TEST_F(Parcsign, KeygenAndComponentSignatureVerify)
{
    const std::string priv = PathOf("cli-ec.key"), pub = PathOf("cli-ec.pub");
    // The EC keygen writes the private key to one file and the public key to another.
    ASSERT_EQ(RunParcsign({"keygen", "--type", "ec", "--out", priv, "--pub", pub}).status, 0);

    struct stat st
    {
    };
    ASSERT_EQ(stat(priv.c_str(), &st), 0);
    // Only the owner may read or write the private key, with no execute bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "private key readable by others";
    // The public file must hold no private PEM block.
    EXPECT_EQ(ReadFile(pub).find("PRIVATE"), std::string::npos);

    const std::string file = PathOf("cli-component.dll");
    WriteFile(file, std::string(70000, 'q'));
    // A 70000-byte component is signed by the command line and checked by the library with the
    // public file alone.
    ASSERT_EQ(RunParcsign({"component", "--key", priv, "--name", "Parcelane.dll", "--in", file, "--out", file + ".sig"})
                  .status,
              0);
    char err[256];
    EXPECT_EQ(
        ParcTrust_VerifyComponent(pub.c_str(), "Parcelane.dll", file.c_str(), (file + ".sig").c_str(), err, sizeof err),
        1)
        << err;
}

// Two keys in one trust file through --append-pub; a registry signature of
// the second verifies, printed as one line of base64.
TEST_F(Parcsign, RsaRegistrySignatureWithAppendedKeyFile)
{
    const std::string pub = PathOf("cli-multi.pub");
    // The first EC key goes into pub; its private key file is not used again.
    ASSERT_EQ(RunParcsign({"keygen", "--type", "ec", "--out", PathOf("cli-first.key"), "--pub", pub}).status, 0);
    // --append-pub adds the RSA public key to the same file instead of replacing it, so pub then
    // holds two keys.
    ASSERT_EQ(RunParcsign({"keygen", "--type", "rsa", "--bits", "2048", "--out", PathOf("cli-rsa.key"), "--pub", pub,
                           "--append-pub"})
                  .status,
              0);

    // The registry signature is printed to standard output, not written to a file.
    const RunResult signed_ =
        RunParcsign({"registry", "--key", PathOf("cli-rsa.key"), "--hkey", "HKEY_CURRENT_USER", "--path",
                     "Software\\Parcelane\\Settings", "--name", "update url", "--value", "http://u.example/x"});
    ASSERT_EQ(signed_.status, 0);
    ASSERT_FALSE(signed_.out.empty());
    ASSERT_EQ(signed_.out.back(), '\n');
    // Exactly one trailing newline is removed, and the remaining base64 must contain no other line
    // break.
    const std::string base64 = signed_.out.substr(0, signed_.out.size() - 1);
    EXPECT_EQ(base64.find('\n'), std::string::npos);

    char err[256];
    EXPECT_EQ(ParcTrust_VerifyRegistryEntry(pub.c_str(), "HKEY_CURRENT_USER", "Software\\Parcelane\\Settings",
                                            "update url", "http://u.example/x", base64.c_str(), err, sizeof err),
              1)
        << err;
}

// The install name is signed as UTF-8, the form the updater checks it in:
// an accented name verifies only in that form, an ASCII one as before, and
// a name that is not UTF-8 is refused by signer and verifier alike.
TEST_F(Parcsign, InstallNamesAreSignedAsUtf8)
{
    const std::string priv = PathOf("cli-names.key"), pub = PathOf("cli-names.pub");
    ASSERT_EQ(RunParcsign({"keygen", "--type", "ec", "--out", priv, "--pub", pub}).status, 0);
    const std::string file = PathOf("cli-names.dll");
    WriteFile(file, "component");
    const std::string sig = file + ".sig";
    struct Case
    {
        const char* label;
        std::string signedName;
        int signStatus;
        std::string checkedName;
        int verifies;
    };
    const Case cases[] = {
        {"ascii", "Parcelane.dll", 0, "Parcelane.dll", 1},
        {"utf-8", "\xc3\xa9t\xc3\xa9.dll", 0, "\xc3\xa9t\xc3\xa9.dll", 1},
        // The UTF-8 bytes read as code page 1252 and encoded again.
        {"mis-decoded", "\xc3\xa9t\xc3\xa9.dll", 0, "\xc3\x83\xc2\xa9t\xc3\x83\xc2\xa9.dll", 0},
        {"code page bytes", "\xe9t\xe9.dll", 1, "\xe9t\xe9.dll", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Removed first, so a failed signing cannot leave an earlier case's signature behind to be
        // verified.
        std::remove(sig.c_str());
        EXPECT_EQ(RunParcsign({"component", "--key", priv, "--name", c.signedName, "--in", file, "--out", sig}).status,
                  c.signStatus);
        // When the code-page name is refused, a signature is made from the UTF-8 form, and the
        // code-page bytes must still fail against it.
        if (c.signStatus != 0)
        {
            // Signed from the UTF-8 form, the code page's bytes still do not verify.
            ASSERT_EQ(
                RunParcsign({"component", "--key", priv, "--name", "\xc3\xa9t\xc3\xa9.dll", "--in", file, "--out", sig})
                    .status,
                0);
        }
        char err[256] = "";
        EXPECT_EQ(
            ParcTrust_VerifyComponent(pub.c_str(), c.checkedName.c_str(), file.c_str(), sig.c_str(), err, sizeof err),
            c.verifies)
            << err;
    }
    // An ASCII name's signed text is the same bytes as ever.
    std::string header, err;
    // A pure-ASCII name gives the fixed text: a version line, then the name, each ended by a
    // newline.
    ASSERT_TRUE(CSignedMessage::ComponentHeader("Parcelane.dll", header, err));
    EXPECT_EQ(header, "PARCELANE-COMPONENT-V1\nParcelane.dll\n");
}

TEST_F(Parcsign, BadCommandLinesFail)
{
    const std::string priv = PathOf("cli-bad.key");
    const std::string file = PathOf("cli-bad.bin");
    WriteFile(file, "x");
    struct Case
    {
        std::vector<std::string> args;
        int status;
    };
    // Usage errors (no command, unknown command, unknown key type, non-numeric bits, a missing
    // --pub or --out, an unknown option) expect status 2; an unreadable key file expects 1.
    const Case cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"keygen", "--type", "dsa", "--out", priv, "--pub", priv + ".pub"}, 2},
        {{"keygen", "--type", "rsa", "--bits", "12x", "--out", priv, "--pub", priv + ".pub"}, 2},
        {{"keygen", "--type", "ec", "--out", priv}, 2},
        {{"component", "--key", priv, "--name", "a", "--in", file}, 2},
        {{"component", "--key", priv, "--name", "a", "--in", file, "--out", file + ".sig", "--extra", "1"}, 2},
        {{"component", "--key", PathOf("absent.key"), "--name", "a", "--in", file, "--out", file + ".sig"}, 1},
        {{"registry", "--key", PathOf("absent.key"), "--hkey", "h", "--path", "p", "--name", "n", "--value", "v"}, 1},
    };
    for (const Case& c : cases)
    {
        // Joins the arguments only to show which command line failed.
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        EXPECT_EQ(RunParcsign(c.args).status, c.status) << line;
    }
}

// A trust file handed over as signing key is refused, not half-used.
TEST_F(Parcsign, ComponentWithPublicKeyAsSigningKeyFails)
{
    const std::string pub = WriteKeyFile("cli-pubonly.pem", {"ec"});
    const std::string file = PathOf("cli-pubonly.bin");
    WriteFile(file, "x");
    // A public-only trust file passed as --key must end with status 1.
    EXPECT_EQ(RunParcsign({"component", "--key", pub, "--name", "a", "--in", file, "--out", file + ".sig"}).status, 1);
}

} // namespace
