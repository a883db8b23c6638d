/*
 * Seals passwords with AES-256-GCM under a key kept in a file, and opens them again. Both
 * directions fetch the key through read_or_create_private_key, hold it in a WipedString that
 * clears it on every way out, and pass the binary seal through Base64. seal and open_seal have to
 * agree on the layout and on the version byte, which is authenticated along with the ciphertext.
 * Failures come back as nullopt when sealing and as an empty password when opening.
 */
#include "remote/password_protect.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "platform/known_folders.h"
#include "platform/private_key.h"
#include "util/base64.h"
#include "util/utf8.h"

namespace tf {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// A change of layout needs a new number here; texts already stored then stop opening unless
// open_seal also accepts the old one.
constexpr unsigned char kVersion = 1;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes_of(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// Overwrites a buffer that held a password or a key before it is released.
void wipe(std::string& s) {
    // OPENSSL_cleanse is used because a plain memset just before the release may be optimised
    // away.
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

struct WipedString {
    std::string value;
    ~WipedString() { wipe(value); }
};

std::optional<std::string> seal(std::string_view plain, const std::string& key) {
    std::string nonce(kNonceBytes, '\0');
    // A fresh nonce for each seal: repeating one under the same key breaks GCM's secrecy and its
    // authentication. It also makes equal passwords give different texts.
    if (RAND_bytes(bytes_of(nonce), static_cast<int>(nonce.size())) != 1) return std::nullopt;
    Cipher ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    const unsigned char version = kVersion;
    int len = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and then the key and
    // nonce are set. The update with a null output adds the version byte as authenticated data,
    // not as ciphertext.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes_of(key), bytes_of(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, &version, 1) != 1)
        return std::nullopt;
    std::string out;
    out.push_back(static_cast<char>(kVersion));
    out += nonce;
    const std::size_t at = out.size();
    // GCM ciphertext is as long as the plaintext, so an 8-byte password gives 1 + 12 + 8 + 16 = 37
    // bytes.
    out.resize(at + plain.size() + kTagBytes);
    auto* dst = reinterpret_cast<unsigned char*>(out.data() + at);
    if (!plain.empty() && EVP_EncryptUpdate(ctx.get(), dst, &len, bytes_of(plain), static_cast<int>(plain.size())) != 1)
        return std::nullopt;
    int tail = 0;
    // The final step writes no bytes in GCM but completes the tag, so it must come before the tag
    // is fetched.
    if (EVP_EncryptFinal_ex(ctx.get(), dst + plain.size(), &tail) != 1 || tail != 0) return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), dst + plain.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<std::string> open_seal(std::string_view blob, const std::string& key) {
    // The shortest seal, that of an empty password, has 1 + 12 + 16 = 29 bytes. This check also
    // keeps the length below from wrapping: 37 bytes leave a body of 8.
    if (blob.size() < 1 + kNonceBytes + kTagBytes || static_cast<unsigned char>(blob[0]) != kVersion)
        return std::nullopt;
    const std::string_view nonce = blob.substr(1, kNonceBytes);
    const std::string_view body = blob.substr(1 + kNonceBytes, blob.size() - 1 - kNonceBytes - kTagBytes);
    std::string tag(blob.substr(blob.size() - kTagBytes));
    Cipher ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    const unsigned char version = kVersion;
    int len = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes_of(key), bytes_of(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, &version, 1) != 1)
        return std::nullopt;
    std::string plain(body.size(), '\0');
    if (!body.empty() &&
        EVP_DecryptUpdate(ctx.get(), bytes_of(plain), &len, bytes_of(body), static_cast<int>(body.size())) != 1) {
        wipe(plain);
        return std::nullopt;
    }
    int tail = 0;
    // The tag must be set before the final step, which compares it. Until that succeeds the
    // decrypted bytes are unverified, so they are wiped and not returned.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytes_of(plain) + plain.size(), &tail) != 1) {
        wipe(plain);
        return std::nullopt;
    }
    return plain;
}

}  // namespace

std::optional<std::filesystem::path> password_key_file() {
    auto base = platform::local_app_data_folder();
    if (!base) return std::nullopt;
    return *base / "TarnwickFiler" / "TarnwickFiler" / "remote.key";
}

std::optional<std::string> protect_password_with(std::string_view password, const std::filesystem::path& key_file) {
    auto key = platform::read_or_create_private_key(key_file, kKeyBytes);
    if (!key) return std::nullopt;
    WipedString k{std::move(*key)};
    auto blob = seal(password, k.value);
    if (!blob) return std::nullopt;
    return base64_encode(*blob);
}

std::optional<std::string> protect_password(std::string_view password) {
    auto file = password_key_file();
    if (!file) return std::nullopt;
    return protect_password_with(password, *file);
}

std::string unprotect_password_with(std::string_view stored, const std::filesystem::path& key_file) {
    // Empty and undecodable texts return before the key is fetched, so they do not cause a key
    // file to be made.
    if (stored.empty()) return {};
    auto blob = base64_decode_lenient(stored);
    if (!blob || blob->empty()) return {};
    auto key = platform::read_or_create_private_key(key_file, kKeyBytes);
    if (!key) return {};
    WipedString k{std::move(*key)};
    auto plain = open_seal(*blob, k.value);
    if (!plain) return {};
    if (!is_valid_utf8(*plain)) {
        wipe(*plain);
        return {};
    }
    // Moved because returning *plain would copy the password and leave the first buffer to be
    // released without a wipe.
    return std::move(*plain);
}

std::string unprotect_password(std::string_view stored) {
    auto file = password_key_file();
    if (!file) return {};
    return unprotect_password_with(stored, *file);
}

}  // namespace tf
