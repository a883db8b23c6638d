// The libcrypto functions the program calls (SHA-256 checksums, AES-GCM for stored
// passwords, HMAC-SHA1 and SHA-256 of known hosts, MD5 of thumbnail names), each with the
// library's own name and prototype (the headers check them), forwarding to the library
// opened when first used.
#include "zembops/checksum/libcrypto_loader.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>

#include "util/secure_zero.h"

// HMAC() is the one-call form the known-hosts check uses; the headers mark it deprecated.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// clang-format off
#define TF_CRYPTO_FUNCTIONS(X)                                                                     \
    X(EVP_CIPHER_CTX_ctrl) X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_new) X(EVP_DecryptFinal_ex)      \
    X(EVP_DecryptInit_ex) X(EVP_DecryptUpdate) X(EVP_Digest) X(EVP_DigestFinal_ex)                 \
    X(EVP_DigestInit_ex) X(EVP_DigestUpdate) X(EVP_EncryptFinal_ex) X(EVP_EncryptInit_ex)          \
    X(EVP_EncryptUpdate) X(EVP_MD_CTX_free) X(EVP_MD_CTX_new) X(EVP_aes_256_gcm) X(EVP_md5)       \
    X(EVP_sha1) X(EVP_sha256) X(HMAC) X(OPENSSL_cleanse) X(RAND_bytes)
// clang-format on

enum Index : std::size_t { TF_LAZY_INDEX(TF_CRYPTO_FUNCTIONS) };
// Made from the same list as Index, so that i_<name> and the position of the name here agree. A
// new function needs an entry in that list and a forwarder below.
constexpr const char* kNames[] = {TF_LAZY_NAMES(TF_CRYPTO_FUNCTIONS)};

// The library's function `f`, null when the library could not be loaded.
#define TF_CRYPTO(f) reinterpret_cast<decltype(&::f)>(tf::libcrypto_library().function(i_##f))

using tf::platform::call_if;
using tf::platform::call_or;

}  // namespace

// Built on the first call, which C++ makes thread-safe for a local static, so it does not depend
// on the order in which other static objects are set up.
tf::platform::LazyLibrary& tf::libcrypto_library() {
    static platform::LazyLibrary lib(TF_CRYPTO_SONAME, kNames);
    return lib;
}

extern "C" {

// From here on, each forwarder calls through the pointer looked up by TF_CRYPTO; calling the
// function by its plain name would call the forwarder itself. The second argument of call_or() is
// the result when that pointer is null, 0 being failure for these int functions.
int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr) {
    return call_or(TF_CRYPTO(EVP_CIPHER_CTX_ctrl), 0, ctx, type, arg, ptr);
}
// Has no result to report. Without the library there is no context to free either, as
// EVP_CIPHER_CTX_new() then returns null.
void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* ctx) { call_if(TF_CRYPTO(EVP_CIPHER_CTX_free), ctx); }
EVP_CIPHER_CTX* EVP_CIPHER_CTX_new(void) { return call_or(TF_CRYPTO(EVP_CIPHER_CTX_new), nullptr); }
// With GCM, 0 is also what a tag mismatch gives, so the result alone does not tell a missing
// library from altered data. In both cases the decrypted bytes must not be used.
int EVP_DecryptFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* outm, int* outl) {
    return call_or(TF_CRYPTO(EVP_DecryptFinal_ex), 0, ctx, outm, outl);
}
// Null arguments are passed on as they are: OpenSSL lets the cipher be set in one call and the key
// and IV in a later one.
int EVP_DecryptInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
                       const unsigned char* iv) {
    return call_or(TF_CRYPTO(EVP_DecryptInit_ex), 0, ctx, cipher, impl, key, iv);
}
// Without the library neither `out` nor `*outl` is written, so callers must test the result before
// reading the length.
int EVP_DecryptUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl) {
    return call_or(TF_CRYPTO(EVP_DecryptUpdate), 0, ctx, out, outl, in, inl);
}
int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
               ENGINE* impl) {
    return call_or(TF_CRYPTO(EVP_Digest), 0, data, count, md, size, type, impl);
}
// On the 0 fallback `md` keeps its old content, which is why hash() in checksum.cpp tests the
// result before it looks at the length.
int EVP_DigestFinal_ex(EVP_MD_CTX* ctx, unsigned char* md, unsigned int* s) {
    return call_or(TF_CRYPTO(EVP_DigestFinal_ex), 0, ctx, md, s);
}
int EVP_DigestInit_ex(EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl) {
    return call_or(TF_CRYPTO(EVP_DigestInit_ex), 0, ctx, type, impl);
}
int EVP_DigestUpdate(EVP_MD_CTX* ctx, const void* d, size_t cnt) {
    return call_or(TF_CRYPTO(EVP_DigestUpdate), 0, ctx, d, cnt);
}
int EVP_EncryptFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl) {
    return call_or(TF_CRYPTO(EVP_EncryptFinal_ex), 0, ctx, out, outl);
}
// As for decryption, the cipher, key and IV may arrive in separate calls, with null for what is
// not being set.
int EVP_EncryptInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
                       const unsigned char* iv) {
    return call_or(TF_CRYPTO(EVP_EncryptInit_ex), 0, ctx, cipher, impl, key, iv);
}
int EVP_EncryptUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl) {
    return call_or(TF_CRYPTO(EVP_EncryptUpdate), 0, ctx, out, outl, in, inl);
}
void EVP_MD_CTX_free(EVP_MD_CTX* ctx) { call_if(TF_CRYPTO(EVP_MD_CTX_free), ctx); }
EVP_MD_CTX* EVP_MD_CTX_new(void) { return call_or(TF_CRYPTO(EVP_MD_CTX_new), nullptr); }
// The algorithm getters below fall back to null. Passing that null on does no harm, because the
// init forwarder it goes to has no library either and returns 0.
const EVP_CIPHER* EVP_aes_256_gcm(void) {
    return call_or(TF_CRYPTO(EVP_aes_256_gcm), static_cast<const EVP_CIPHER*>(nullptr));
}
const EVP_MD* EVP_md5(void) { return call_or(TF_CRYPTO(EVP_md5), static_cast<const EVP_MD*>(nullptr)); }
const EVP_MD* EVP_sha1(void) { return call_or(TF_CRYPTO(EVP_sha1), static_cast<const EVP_MD*>(nullptr)); }
const EVP_MD* EVP_sha256(void) { return call_or(TF_CRYPTO(EVP_sha256), static_cast<const EVP_MD*>(nullptr)); }
// Returns null on failure, so the result must be tested before `md` is used. Callers should pass
// their own `md`: with a null one OpenSSL answers in a static buffer that all threads share.
unsigned char* HMAC(const EVP_MD* evp_md, const void* key, int key_len, const unsigned char* data, size_t data_len,
                    unsigned char* md, unsigned int* md_len) {
    return call_or(TF_CRYPTO(HMAC), static_cast<unsigned char*>(nullptr), evp_md, key, key_len, data, data_len, md,
                   md_len);
}
// A secret is wiped whether or not the library could be opened.
void OPENSSL_cleanse(void* ptr, size_t len) {
    // Returning here keeps the fallback below for the case where the library has no such function
    // to offer.
    if (auto f = TF_CRYPTO(OPENSSL_cleanse)) return f(ptr, len);
    if (ptr != nullptr && len != 0) tf::secure_zero(ptr, len);
}
// On 0 the buffer is not filled. A caller must see 1 before it uses the bytes as a key, IV or
// salt.
int RAND_bytes(unsigned char* buf, int num) { return call_or(TF_CRYPTO(RAND_bytes), 0, buf, num); }

}  // extern "C"
