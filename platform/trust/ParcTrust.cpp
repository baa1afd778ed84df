// The C entry points: every failure, an exception included, answers 0.
#include "ParcTrust.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <openssl/err.h>

#include "CBase64.h"
#include "CSignatureVerifier.h"
#include "CSignedMessage.h"
#include "CTrustStore.h"

namespace
{
// Larger than the signature of any key we accept (RSA 16384 gives 2048 bytes).
const size_t kMaxSignatureSize = 4096;

void SetError(char* err, size_t errSize, const std::string& text)
{
    if (err == nullptr || errSize == 0)
        return;
    // Copies at most errSize-1 bytes and always adds a NUL. Example: errSize 8 with a 20-character
    // reason gives 7 characters plus NUL.
    const size_t n = text.size() < errSize - 1 ? text.size() : errSize - 1;
    std::memcpy(err, text.data(), n);
    err[n] = '\0';
}

bool ReadSignatureFile(const char* path, std::vector<unsigned char>& sig, std::string& err)
{
    if (path == nullptr || *path == '\0')
    {
        err = "no signature file given";
        return false;
    }
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        err = std::string("cannot read signature file ") + path + ": " + std::strerror(errno);
        return false;
    }
    // Reading one byte more than the limit detects an oversize file without reading it whole: a
    // result of 4097 bytes means it is too large.
    sig.resize(kMaxSignatureSize + 1);
    const size_t got = std::fread(sig.data(), 1, sig.size(), file);
    // ferror is taken before fclose, after which the stream may not be used.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
    {
        err = std::string("error reading signature file ") + path;
        return false;
    }
    if (got == 0)
    {
        err = std::string("signature file ") + path + " is empty";
        return false;
    }
    if (got > kMaxSignatureSize)
    {
        err = std::string("signature file ") + path + " is too large to be a signature";
        return false;
    }
    sig.resize(got);
    return true;
}

std::string NotVerified(const CTrustStore& store)
{
    std::string text = "signature does not verify with any trusted key";
    // The ignored keys are listed so that a failure caused by a refused key can be told apart from
    // a wrong signature.
    if (store.RejectedCount() > 0)
        text += " (" + std::to_string(store.RejectedCount()) +
                " weak or unsupported key(s) in the key file ignored: " + store.Refusals() + ")";
    return text;
}

// The component's header, then its body as feedBody gives it, against the
// signature file: one course for a file and for bytes in memory, so that the
// two can never verify different messages.
template <typename FeedBody>
int VerifySigned(const CTrustStore& store, const char* installName, bool bodyGiven, const char* missingBody,
                 const char* sigPath, std::string& err, FeedBody feedBody)
{
    std::string header;
    // A null install name becomes "", which ComponentHeader refuses as empty.
    if (!CSignedMessage::ComponentHeader(installName ? installName : "", header, err))
        return 0;
    // The signature file is opened only after both the name and the body are known to be present.
    if (!bodyGiven)
    {
        err = missingBody;
        return 0;
    }
    std::vector<unsigned char> sig;
    if (!ReadSignatureFile(sigPath, sig, err))
        return 0;

    CSignatureVerifier verifier;
    if (!verifier.Begin(store, err))
        return 0;
    // The header goes in before the body, matching the layout that CSignedMessage defines.
    verifier.Update(header.data(), header.size());
    // A failed feed returns 0 with feedBody's reason; Finish is not called, and the contexts are
    // freed when the verifier goes out of scope.
    if (!feedBody(verifier, err))
        return 0;
    if (!verifier.Finish(sig))
    {
        err = NotVerified(store);
        return 0;
    }
    return 1;
}

int VerifyComponent(const CTrustStore& store, const char* installName, const char* filePath, const char* sigPath,
                    std::string& err)
{
    // An empty path counts as no file.
    return VerifySigned(store, installName, filePath != nullptr && *filePath != '\0', "no component file given",
                        sigPath, err, [filePath](CSignatureVerifier& verifier, std::string& error) {
                            return verifier.UpdateFromFile(filePath, error);
                        });
}

int VerifyComponentBytes(const CTrustStore& store, const char* installName, const unsigned char* data, size_t size,
                         const char* sigPath, std::string& err)
{
    // A null pointer is allowed only with size 0, so an empty component can be verified without
    // data ever being read.
    return VerifySigned(store, installName, data != nullptr || size == 0, "no component bytes given", sigPath, err,
                        [data, size](CSignatureVerifier& verifier, std::string&) {
                            if (size != 0)
                                verifier.Update(data, size);
                            return true;
                        });
}

int VerifyRegistryEntry(const CTrustStore& store, const char* hkey, const char* path, const char* key,
                        const char* value, const char* signatureBase64, std::string& err)
{
    std::string message;
    // Null fields become "", so a null value is signed and checked exactly as an empty one.
    if (!CSignedMessage::RegistryMessage(hkey ? hkey : "", path ? path : "", key ? key : "", value ? value : "",
                                         message, err))
        return 0;
    const std::string encoded = signatureBase64 ? signatureBase64 : "";
    if (encoded.empty())
    {
        err = "registry entry has no signature";
        return 0;
    }
    std::vector<unsigned char> sig;
    // The length is bounded before decoding: (4096+2)/3*4 = 5464 characters, the encoding of the
    // largest signature allowed, so longer text is refused without being decoded.
    if (encoded.size() > (kMaxSignatureSize + 2) / 3 * 4 || !CBase64::Decode(encoded, sig) || sig.empty())
    {
        err = "registry entry signature is not valid base64";
        return 0;
    }

    CSignatureVerifier verifier;
    if (!verifier.Begin(store, err))
        return 0;
    verifier.Update(message.data(), message.size());
    if (!verifier.Finish(sig))
    {
        err = NotVerified(store);
        return 0;
    }
    return 1;
}

// Runs body with a reason string and maps its outcome onto the C convention. Only a result of
// exactly 1 counts as success, and any exception becomes 0 with a generic reason. err receives ""
// on success and the reason otherwise.
template <typename F> int Guarded(char* err, size_t errSize, F body)
{
    std::string text;
    int result = 0;
    try
    {
        result = body(text);
    }
    catch (const std::exception&)
    {
        result = 0;
        text = "internal error during verification";
    }
    catch (...)
    {
        result = 0;
        text = "internal error during verification";
    }
    // Leave no OpenSSL errors behind for other users of the library on this thread.
    ERR_clear_error();
    SetError(err, errSize, result == 1 ? std::string() : text);
    // Any value other than 1 from body is folded to 0.
    return result == 1 ? 1 : 0;
}
} // namespace

// Opaque to C callers, who hold only the pointer.
struct ParcTrustStore
{
    CTrustStore store;
};

extern "C" ParcTrustStore* ParcTrust_LoadStore(const char* keyFile, char* err, size_t errSize)
{
    // Stays null unless Load succeeds; the unique_ptr frees a half-built store on a failed load or
    // an exception.
    ParcTrustStore* loaded = nullptr;
    Guarded(err, errSize, [&](std::string& text) {
        std::unique_ptr<ParcTrustStore> store(new ParcTrustStore);
        if (!store->store.Load(keyFile, text))
            return 0;
        // Ownership passes to the caller only after Load has succeeded.
        loaded = store.release();
        return 1;
    });
    return loaded;
}

extern "C" void ParcTrust_FreeStore(ParcTrustStore* store)
{
    // Deleting null does nothing, so freeing a failed load's null result is harmless.
    delete store;
}

extern "C" int ParcTrust_VerifyComponentWith(const ParcTrustStore* store, const char* installName, const char* filePath,
                                             const char* sigPath, char* err, size_t errSize)
{
    return Guarded(err, errSize, [&](std::string& text) {
        // A null store gives 0 with a reason instead of being dereferenced.
        if (store == nullptr)
        {
            text = "no trust store given";
            return 0;
        }
        return VerifyComponent(store->store, installName, filePath, sigPath, text);
    });
}

extern "C" int ParcTrust_VerifyComponentBytesWith(const ParcTrustStore* store, const char* installName,
                                                  const unsigned char* data, size_t size, const char* sigPath,
                                                  char* err, size_t errSize)
{
    return Guarded(err, errSize, [&](std::string& text) {
        if (store == nullptr)
        {
            text = "no trust store given";
            return 0;
        }
        return VerifyComponentBytes(store->store, installName, data, size, sigPath, text);
    });
}

extern "C" int ParcTrust_VerifyRegistryEntryWith(const ParcTrustStore* store, const char* hkey, const char* path,
                                                 const char* key, const char* value, const char* signatureBase64,
                                                 char* err, size_t errSize)
{
    return Guarded(err, errSize, [&](std::string& text) {
        if (store == nullptr)
        {
            text = "no trust store given";
            return 0;
        }
        return VerifyRegistryEntry(store->store, hkey, path, key, value, signatureBase64, text);
    });
}

extern "C" int ParcTrust_VerifyComponent(const char* keyFile, const char* installName, const char* filePath,
                                         const char* sigPath, char* err, size_t errSize)
{
    return Guarded(err, errSize, [&](std::string& text) {
        CTrustStore store;
        // The key file is read afresh on every call, and the store is destroyed when the lambda
        // returns.
        if (!store.Load(keyFile, text))
            return 0;
        return VerifyComponent(store, installName, filePath, sigPath, text);
    });
}

extern "C" int ParcTrust_VerifyRegistryEntry(const char* keyFile, const char* hkey, const char* path, const char* key,
                                             const char* value, const char* signatureBase64, char* err, size_t errSize)
{
    return Guarded(err, errSize, [&](std::string& text) {
        // Same per-call store as above, for the registry check.
        CTrustStore store;
        if (!store.Load(keyFile, text))
            return 0;
        return VerifyRegistryEntry(store, hkey, path, key, value, signatureBase64, text);
    });
}
