/*
 * Computes the SHA-256 of a file and writes or parses the small text file that records it. Both
 * public hash functions go through hash(), which reads block by block and keeps three outcomes
 * apart: cancelled, failed, and a digest. write_sidecar() formats a digest with hex_lower() and
 * stores it under sidecar_path(). parse_sha256_text() accepts that line as well as looser layouts,
 * because it searches for a token with the shape of a digest.
 */
#include "zembops/checksum/checksum.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/atomic_write.h"
#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "util/lang.h"
#include "util/path_utf8.h"
#include "zembops/checksum/libcrypto_loader.h"
#include "zembops/path_text.h"

namespace zembops {

using tf::tr;

namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

tf::Error crypto_error() {
    return tf::Error{std::string(tr("Erreur de la bibliotheque SHA-256.", "SHA-256 library error.")), std::nullopt};
}

// Hashes the file; `cancel` may be null. nullopt = cancelled.
std::optional<tf::Result<Digest>> hash(const std::filesystem::path& path, const std::atomic<bool>* cancel) {
    // Tested before the file is opened, so a run that is already cancelled touches nothing.
    if (cancel && cancel->load(std::memory_order_relaxed)) return std::nullopt;
    // Regular files only: a FIFO or a device put in a file's place is refused, never read.
    auto file = tf::platform::open_regular_file(path);
    if (!file) return tf::Result<Digest>(std::unexpected(file.error()));
    file->advise_sequential();
    // Asked before the first EVP call, so that a library that cannot be loaded is reported with
    // its own reason and not with the general text of crypto_error().
    if (auto loaded = tf::libcrypto_library().status(); !loaded)
        return tf::Result<Digest>(std::unexpected(std::move(loaded.error())));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return tf::Result<Digest>(std::unexpected(crypto_error()));
    // Plain new[] leaves the block uninitialised; make_unique would first clear 1 MiB that read()
    // is about to fill.
    std::unique_ptr<unsigned char[]> buf(new unsigned char[kHashBufferSize]);
    for (;;) {
        // One test per block: after a cancel, at most the read and update already under way are
        // finished.
        if (cancel && cancel->load(std::memory_order_relaxed)) return std::nullopt;
        auto n = file->read(buf.get(), kHashBufferSize);  // interrupted reads are retried
        if (!n) return tf::Result<Digest>(std::unexpected(n.error()));
        // End of file. An empty file gets here on its first read and yields the digest of empty
        // input, not an error.
        if (*n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buf.get(), *n) != 1) return tf::Result<Digest>(std::unexpected(crypto_error()));
    }
    Digest d{};
    unsigned int len = 0;
    // The length must match the 32 bytes of Digest, otherwise the array would not be a complete
    // result.
    if (EVP_DigestFinal_ex(ctx.get(), d.data(), &len) != 1 || len != d.size())
        return tf::Result<Digest>(std::unexpected(crypto_error()));
    return tf::Result<Digest>(d);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the Unicode white-space character at s[i] (UTF-8), 0 when there is none.
std::size_t white_space_at(std::string_view s, std::size_t i) {
    // `i` must be below s.size(), since this byte is read without a test. The bytes after it go
    // through at(), which gives 0 past the end, so a sequence cut off by the end of the text does
    // not match.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c < 0x80) return 0;
    auto at = [&](std::size_t k) -> unsigned char {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
    };
    if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;  // NEL, NBSP
    if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;    // U+1680
    if (c == 0xE2 && at(1) == 0x80) {
        unsigned char d = at(2);
        if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF)
            return 3;  // U+2000..200A, 2028, 2029, 202F
    }
    if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
    return 0;
}

}  // namespace

tf::Result<Digest> sha256_file(const std::filesystem::path& path) {
    // Nothing sets this flag, so hash() cannot return nullopt here and the dereference below is
    // valid.
    static const std::atomic<bool> never{false};
    return *hash(path, &never);
}

std::optional<tf::Result<Digest>> sha256_file_cancellable(const std::filesystem::path& path,
                                                          const std::atomic<bool>& cancel) {
    return hash(path, &cancel);
}

std::filesystem::path sidecar_path(const std::filesystem::path& path) {
    std::filesystem::path side = path;
    // Appends to the name and keeps the extension: "a.tar.gz" becomes "a.tar.gz.sha256". `/=`
    // would add a path component instead.
    side += ".sha256";
    return side;
}

// Each pass skips white space and takes one token, so `i` moves forward every time and the loop
// ends. For "SHA256 (a.iso) = <digest>" the first three tokens fail the length test and the fourth
// is returned. White space at the end gives an empty token, which is skipped too.
std::optional<Digest> parse_sha256_text(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t w;
        while (i < text.size() && (w = white_space_at(text, i)) > 0) i += w;
        // The scan below may advance byte by byte, because a UTF-8 continuation byte is never the
        // first byte of a white-space sequence.
        std::size_t start = i;
        while (i < text.size() && white_space_at(text, i) == 0) ++i;
        std::string_view token = text.substr(start, i - start);
        while (!token.empty() && token.front() == '*') token.remove_prefix(1);
        if (token.size() != 64) continue;
        Digest d{};
        bool ok = true;
        // Two digits make a byte: "a3" gives hi = 10 and lo = 3, so 0xA3. One bad digit drops the
        // whole token, and the search goes on with the next.
        for (std::size_t k = 0; k < 32 && ok; ++k) {
            int hi = hex_value(token[2 * k]), lo = hex_value(token[2 * k + 1]);
            if (hi < 0 || lo < 0) ok = false;
            else d[k] = static_cast<std::uint8_t>((hi << 4) | lo);
        }
        if (ok) return d;
    }
    return std::nullopt;
}

tf::Result<void> write_sidecar(const std::filesystem::path& path, const Digest& digest) {
    std::string name = path.has_filename() ? tf::path_display(path.filename()) : std::string();
    std::string line = hex_lower(digest) + "  " + name + "\n";
    const auto side = sidecar_path(path);
    namespace pf = tf::platform;
    // An existing side file is replaced without a question, but only a regular file: a
    // link there is never written through. The new content is put in place
    // whole by the atomic write.
    if (auto existing = pf::lstat_info(side)) {
        // Reached only if something exists at that path. When lstat_info() gives no result, the
        // write goes ahead and reports its own error.
        if (existing->type != pf::FileType::Regular)
            return std::unexpected(
                tf::Error{std::string(tr("Le fichier .sha256 existant n'est pas un fichier ordinaire.",
                                         "The existing .sha256 file is not a regular file.")),
                          std::nullopt});
    }
    auto written = pf::atomic_write_file(side, line);
    if (!written) return std::unexpected(std::move(written.error().error));
    return {};
}

std::string hex_lower(const Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (auto b : digest) {
        // High half first: 0xA3 gives 'a', then '3', the order parse_sha256_text() reads back.
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

}  // namespace zembops
