/*
 * ParcTrust: verification of the code signatures of downloaded update
 * components and of the registry entries of an update answer.
 *
 * A native library with a plain C interface, so that Winelib code can call it
 * without seeing OpenSSL (whose headers clash with Wine's). Only char*,
 * size_t and int cross the boundary; all text is 8-bit (use UTF-8 when
 * converting from UTF-16) and all paths are Unix paths (Winelib callers
 * convert DOS paths with wine_get_unix_file_name first).
 *
 * Trust store (keyFile): a PEM file holding one or more "PUBLIC KEY"
 * (SubjectPublicKeyInfo) blocks, concatenated; text outside the blocks is
 * ignored. Accepted keys: RSA of at least 2048 bits and EC on P-256
 * (prime256v1). Weaker or other keys in the file are ignored; a block that is
 * not a public key, or a block that does not decode, makes the whole file
 * unusable. A missing, unreadable or empty key file, or one without an
 * accepted key, makes every check fail. No key is built in. Every key must
 * also pass OpenSSL's whole public-key check (EVP_PKEY_public_check): a
 * degenerate key (an RSA modulus that is prime, a prime power or has a small
 * factor; an EC point at infinity or off the curve) is ignored like a weak
 * one, since a signature can be made for it from the public key alone.
 *
 * A caller that checks several signatures loads the key file once
 * (ParcTrust_LoadStore) and verifies against that store, so that the keys
 * cannot change between the checks; the functions that take a key file path
 * read it afresh on every call.
 *
 * Signatures: SHA-256, RSA keys with PKCS#1 v1.5 padding, EC keys with ECDSA
 * (DER-encoded r,s). A signature verifies when any accepted key of the file
 * verifies it.
 *
 * Component signature: the detached file at the component's URL + ".sig",
 * holding the raw signature bytes (no encoding, no header), over
 *     "PARCELANE-COMPONENT-V1\n" <install name> "\n" <file bytes>
 * The file is read in chunks, never whole.
 *
 * Registry entry signature: base64 (standard alphabet, '=' padding, no line
 * breaks or blanks) of the raw signature bytes over
 *     "PARCELANE-REGISTRY-V1\n" hkey "\n" path "\n" key "\n" value
 *
 * The install name, hkey, path and key must not contain a line break (the
 * value may); the install name must not be empty and must be well-formed
 * UTF-8 (an ASCII name is its own UTF-8 form).
 *
 * Both functions return 1 when the signature verifies and 0 in every other
 * case (including any internal error). When err is not NULL and errSize is
 * not 0, err receives a NUL-terminated reason, possibly cut short; on success
 * it receives "". The functions keep no state and may be called from any
 * thread.
 */
#ifndef PARCTRUST_H
#define PARCTRUST_H

#include <stddef.h>

#if defined(PARCTRUST_BUILD)
#define PARCTRUST_API __attribute__((visibility("default")))
#else
#define PARCTRUST_API
#endif

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct ParcTrustStore ParcTrustStore;

    /* The accepted keys of the file, read once; NULL (with err) when the file
     * cannot be used. Free with ParcTrust_FreeStore; a store may be used from
     * several threads at once. */
    PARCTRUST_API ParcTrustStore* ParcTrust_LoadStore(const char* keyFile, char* err, size_t errSize);
    PARCTRUST_API void ParcTrust_FreeStore(ParcTrustStore* store);

    PARCTRUST_API int ParcTrust_VerifyComponentWith(const ParcTrustStore* store, const char* installName,
                                                    const char* filePath, const char* sigPath, char* err,
                                                    size_t errSize);
    /* The same check over bytes the caller already holds: a caller that
     * installs what it verified reads the file once and verifies and writes
     * those bytes, so that no writer of the file can come in between. */
    PARCTRUST_API int ParcTrust_VerifyComponentBytesWith(const ParcTrustStore* store, const char* installName,
                                                         const unsigned char* data, size_t size, const char* sigPath,
                                                         char* err, size_t errSize);
    PARCTRUST_API int ParcTrust_VerifyRegistryEntryWith(const ParcTrustStore* store, const char* hkey, const char* path,
                                                        const char* key, const char* value, const char* signatureBase64,
                                                        char* err, size_t errSize);

    PARCTRUST_API int ParcTrust_VerifyComponent(const char* keyFile, const char* installName, const char* filePath,
                                                const char* sigPath, char* err, size_t errSize);

    PARCTRUST_API int ParcTrust_VerifyRegistryEntry(const char* keyFile, const char* hkey, const char* path,
                                                    const char* key, const char* value, const char* signatureBase64,
                                                    char* err, size_t errSize);

#ifdef __cplusplus
}
#endif

#endif
