// parcsign: makes keys and signs update components and registry entries for
// the updater's signature checks. Used by the tests and the local update
// server; keys are made at run time and never kept in the repository.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>

#include "CKeyGenerator.h"
#include "CSigner.h"
#include "CTrustStore.h"

namespace
{
// Shown after every usage problem on stderr, and on its own on stdout for help.
const char kUsage[] = "usage:\n"
                      "  parcsign keygen --type ec|rsa [--curve NAME] [--bits N] --out priv.pem --pub pub.pem "
                      "[--append-pub]\n"
                      "  parcsign component --key priv.pem --name INSTALL_NAME --in FILE --out FILE.sig\n"
                      "  parcsign registry --key priv.pem --hkey HKEY --path PATH --name VALUE_NAME --value DATA\n"
                      "\n"
                      "keygen defaults: ec on P-256, rsa of 2048 bits; --append-pub adds the public key\n"
                      "to an existing key file. component writes the raw signature bytes; registry\n"
                      "prints the base64 signature for the entry's \"signature\" attribute.\n";

// Process exit codes: 0 on success, 1 when an operation fails, 2 for a bad command line.
const int kExitFailed = 1;
const int kExitUsage = 2;

// Prints the problem and then the whole usage text, and returns the usage exit code for main to
// pass on.
int Usage(const std::string& problem)
{
    std::fprintf(stderr, "parcsign: %s\n%s", problem.c_str(), kUsage);
    return kExitUsage;
}

int Failed(const std::string& err)
{
    std::fprintf(stderr, "parcsign: %s\n", err.c_str());
    return kExitFailed;
}

// Option names without their leading dashes, mapped to their values. When an option is repeated,
// its last value wins.
typedef std::map<std::string, std::string> Options;

// "--name value" pairs; flags (options without a value) are listed in flags.
bool ParseOptions(int argc, char** argv, const std::string& flags, Options& options, std::string& problem)
{
    // Starts at 2 because argv[1] is the command. With flags " append-pub ", the arguments "--type
    // ec --append-pub --out k.pem" give type=ec, append-pub=1 and out=k.pem.
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // At least one character must follow the dashes, so "--" alone and "x" are both refused.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
        {
            problem = "unexpected argument " + arg;
            return false;
        }
        const std::string name = arg.substr(2);
        // Both lists are padded with spaces, so " name " only matches a whole word. With "
        // append-pub ", the argument --append is not taken as a flag.
        if (flags.find(" " + name + " ") != std::string::npos)
        {
            options[name] = "1";
            continue;
        }
        // Every option that is not a flag takes the next argument as its value, even one that
        // starts with "--".
        if (i + 1 >= argc)
        {
            problem = "option " + arg + " needs a value";
            return false;
        }
        options[name] = argv[++i];
    }
    return true;
}

// First checks every given option against the space-padded allowed list, then checks that each
// required name is present. Only the first problem found is reported.
bool Require(const Options& options, std::initializer_list<const char*> names, const std::string& allowed,
             std::string& problem)
{
    for (const auto& option : options)
    {
        if (allowed.find(" " + option.first + " ") == std::string::npos)
        {
            problem = "unknown option --" + option.first;
            return false;
        }
    }
    for (const char* name : names)
    {
        if (options.find(name) == options.end())
        {
            problem = std::string("missing --") + name;
            return false;
        }
    }
    return true;
}

void WarnIfNotAccepted(EVP_PKEY* key)
{
    // Only a warning: the key is still written or used afterwards.
    if (!CTrustStore::IsAcceptedKey(key))
        std::fprintf(stderr, "parcsign: warning: the updater does not accept this key "
                             "(it needs RSA of 2048 bits or more, or EC P-256)\n");
}

int KeyGen(const Options& o)
{
    // Require has already made sure that type, out and pub are present, so at cannot throw for
    // them here.
    const std::string type = o.at("type");
    std::string err;
    EvpPkeyPtr key;
    if (type == "ec")
    {
        // An option meant for the other key type is refused rather than ignored.
        if (o.count("bits"))
            return Usage("--bits is for rsa keys");
        key = CKeyGenerator::GenerateEc(o.count("curve") ? o.at("curve") : "P-256", err);
    }
    else if (type == "rsa")
    {
        if (o.count("curve"))
            return Usage("--curve is for ec keys");
        unsigned long bits = 2048;
        if (o.count("bits"))
        {
            const std::string& text = o.at("bits");
            char* end = nullptr;
            // "2048x" leaves end on 'x' and is refused, and "-1" wraps to a huge value that fails
            // the upper bound. "4096" passes.
            bits = std::strtoul(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || bits < 512 || bits > 16384)
                return Usage("--bits must be a number from 512 to 16384");
        }
        // The cast cannot lose anything, because bits is at most 16384 here.
        key = CKeyGenerator::GenerateRsa(static_cast<unsigned>(bits), err);
    }
    else
    {
        return Usage("--type must be ec or rsa");
    }
    if (!key)
        return Failed(err);
    WarnIfNotAccepted(key.get());
    // The private key is written first, so if writing the public key fails, the private key file
    // already exists.
    if (!CKeyGenerator::WritePrivateKey(key.get(), o.at("out"), err) ||
        !CKeyGenerator::WritePublicKey(key.get(), o.at("pub"), o.count("append-pub") > 0, err))
        return Failed(err);
    return 0;
}

int SignComponent(const Options& o)
{
    CSigner signer;
    std::string err;
    if (!signer.LoadKey(o.at("key"), err))
        return Failed(err);
    // The warning is printed before signing, so a key the updater does not accept still produces a
    // signature.
    WarnIfNotAccepted(signer.Key());
    if (!signer.SignComponent(o.at("name"), o.at("in"), o.at("out"), err))
        return Failed(err);
    return 0;
}

int SignRegistry(const Options& o)
{
    CSigner signer;
    std::string err;
    if (!signer.LoadKey(o.at("key"), err))
        return Failed(err);
    WarnIfNotAccepted(signer.Key());
    std::string base64;
    if (!signer.SignRegistryEntry(o.at("hkey"), o.at("path"), o.at("name"), o.at("value"), base64, err))
        return Failed(err);
    std::printf("%s\n", base64.c_str());
    // A failed flush of the printed signature becomes exit code 1, so a caller reading stdout can
    // tell the output may be missing.
    return std::fflush(stdout) == 0 ? 0 : kExitFailed;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage("no command given");
    const std::string command = argv[1];
    Options options;
    std::string problem;
    if (command == "keygen")
    {
        // Each command passes its own flag list and its own allowed list; only keygen has a flag.
        if (!ParseOptions(argc, argv, " append-pub ", options, problem) ||
            !Require(options, {"type", "out", "pub"}, " type curve bits out pub append-pub ", problem))
            return Usage(problem);
        return KeyGen(options);
    }
    if (command == "component")
    {
        if (!ParseOptions(argc, argv, "", options, problem) ||
            !Require(options, {"key", "name", "in", "out"}, " key name in out ", problem))
            return Usage(problem);
        return SignComponent(options);
    }
    if (command == "registry")
    {
        if (!ParseOptions(argc, argv, "", options, problem) ||
            !Require(options, {"key", "hkey", "path", "name", "value"}, " key hkey path name value ", problem))
            return Usage(problem);
        return SignRegistry(options);
    }
    // Help is only recognised as the command itself, in argv[1].
    if (command == "--help" || command == "help")
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return Usage("unknown command " + command);
}
