/*
 * Decides whether a server's key is accepted, using a text file of keys accepted earlier.
 * check_server_key drives the rest: it builds the host pattern, looks up the keys stored for it,
 * judges the received key against them and, for an unknown or changed key, asks the callback
 * before the file is rewritten. Nothing is held in memory between calls: the lookup, the
 * fingerprint of a changed key and the rewrite each read the file afresh, so they have to split
 * and match lines alike. A lookup that reports an error ends in refusal, without a question.
 */
#include "remote/known_hosts.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <system_error>

#include "platform/atomic_write.h"
#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "platform/known_folders.h"
#include "util/base64.h"
#include "util/utf8.h"
#include "zembops/checksum/libcrypto_loader.h"

namespace tf {
namespace {

// The largest known-hosts file read; a larger one is not ours.
constexpr std::size_t kKnownHostsMaxBytes = std::size_t{16} << 20;

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
// Two spaces in a row therefore shift the later fields of a line by one. The pieces are views into
// `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(sep, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The lines of a text split at line feeds, a carriage return ending a line dropped; the
// text after the last line feed is a line when it is not empty.
std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines = split(text, '\n');
    // A final line feed leaves an empty last piece, which is no line: "a\r\nb\n" splits into
    // "a\r", "b" and "", and ends as "a" and "b".
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (auto& l : lines)
        if (l.ends_with('\r')) l.remove_suffix(1);
    return lines;
}

// The salt is the HMAC key and the pattern the message, so a host name is never recovered from the
// entry, merely tested against it. The pattern must be spelled exactly as when it was hashed, port
// form included.
bool hashed_entry_matches(std::string_view entry, std::string_view pattern) {
    // "|1|<salt>|<hash>"
    if (!entry.starts_with("|1|")) return false;
    const auto rest = entry.substr(3);
    const auto bar = rest.find('|');
    if (bar == std::string_view::npos) return false;
    const auto salt = base64_decode(rest.substr(0, bar));
    const auto hash = base64_decode(rest.substr(bar + 1));
    if (!salt || !hash) return false;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_len = 0;
    if (!HMAC(EVP_sha1(), salt->data(), static_cast<int>(salt->size()),
              reinterpret_cast<const unsigned char*>(pattern.data()), pattern.size(), mac, &mac_len))
        return false;
    // The lengths are compared first: a stored hash that is not the 20 bytes of an SHA-1 digest
    // cannot match.
    return hash->size() == mac_len && std::string_view(reinterpret_cast<const char*>(mac), mac_len) == *hash;
}

bool entry_matches(std::string_view entry, std::string_view pattern) {
    return entry == pattern || hashed_entry_matches(entry, pattern);
}

// The key of a line's third field; nullopt when it does not decode to a wire encoding.
std::optional<SshPublicKey> decode_key_field(std::string_view field) {
    // The type comes from the decoded bytes, so the type name written in the line's second field
    // has no say in matching.
    auto blob = base64_decode_lenient(field);
    if (!blob || !ssh_key_type_name(*blob)) return std::nullopt;
    return SshPublicKey{std::move(*blob)};
}

std::string key_line_text(std::string_view pattern, const SshPublicKey& key) {
    return std::string(pattern) + " " + ssh_key_type_name(key.blob).value_or("") + " " + base64_encode(key.blob) + "\n";
}

// A line kept by a rewrite for `pattern` and a new key of `type`: nullopt drops it.
std::optional<std::string> rewritten_line(std::string_view line, std::string_view pattern, std::string_view type) {
    if (line.empty() || line.front() == '#') return std::string(line);
    // Without a space the position is npos, and the substr below then takes the whole line as its
    // host field.
    const auto space = line.find(' ');
    const std::string_view hosts = line.substr(0, space);
    // Tested before the fields are counted, so a line for this pattern alone goes even when its
    // key is missing, undecodable or of another type.
    if (hosts == pattern) return std::nullopt;
    if (space == std::string_view::npos) return std::string(line);
    const auto fields = split(line, ' ');
    if (fields.size() < 3) return std::string(line);
    const auto key = decode_key_field(fields[2]);
    // The key types a server has are recorded separately: accepting a new ssh-ed25519 key leaves
    // the host in a shared line that holds an ssh-rsa key.
    if (!key || ssh_key_type_name(key->blob) != type) return std::string(line);
    std::string kept;
    bool removed = false;
    for (std::string_view entry : split(hosts, ',')) {
        if (entry_matches(entry, pattern)) {
            removed = true;
            continue;
        }
        if (!kept.empty()) kept += ',';
        kept += entry;
    }
    if (!removed) return std::string(line);
    if (kept.empty()) return std::nullopt;
    // The rest starts at the space itself, so the type, the key and any trailing text stay
    // unchanged. For the pattern "nas", "nas,backup ssh-rsa AAAA" becomes "backup ssh-rsa AAAA" if
    // that key decodes to the new key's type.
    return kept + std::string(line.substr(space));
}

}  // namespace

// The encoding starts with a big-endian 32-bit length, then the name: 00 00 00 0b is followed by
// the 11 bytes of "ssh-ed25519".
std::optional<std::string> ssh_key_type_name(std::string_view blob) {
    if (blob.size() < 4) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(blob.data());
    const std::uint32_t n =
        (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    // The size is known to be at least 4 here, so the subtraction cannot wrap, and a length
    // running past the blob is turned down before substr.
    if (n == 0 || n > blob.size() - 4 || n > 64) return std::nullopt;
    std::string name(blob.substr(4, n));
    // Spaces and control characters would break the line format when the name is written to the
    // file, so printable ASCII alone passes.
    for (unsigned char c : name)
        if (c <= ' ' || c >= 0x7f) return std::nullopt;
    return name;
}

std::string host_key_fingerprint(const SshPublicKey& key) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(key.blob.data(), key.blob.size(), md, &len, EVP_sha256(), nullptr);
    // The 32 bytes of a SHA-256 digest give 44 Base64 characters, the last one a '=', so 43 remain
    // after the prefix.
    std::string b64 = base64_encode(std::string_view(reinterpret_cast<const char*>(md), len));
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
    return "SHA256:" + b64;
}

std::string known_hosts_pattern(std::string_view host, std::uint16_t port) {
    if (port == 22) return std::string(host);
    return "[" + std::string(host) + "]:" + std::to_string(port);
}

std::filesystem::path known_hosts_file_path() {
    auto folder = platform::project_config_folder();
    if (!folder) return std::filesystem::path("tarnwickfiler_known_hosts");
    // A folder that cannot be made shows when the file in it is written.
    (void)platform::make_dirs(*folder);
    return *folder / "known_hosts";
}

Result<std::vector<KnownHostKey>> lookup_known_host_keys(const std::filesystem::path& path, std::string_view pattern) {
    // Hashed host names and fingerprints need the digests: without them no key is judged.
    if (auto loaded = libcrypto_library().status(); !loaded) return std::unexpected(std::move(loaded.error()));
    std::vector<KnownHostKey> out;
    auto file = platform::read_whole_file(path, kKnownHostsMaxBytes);
    if (!file) {
        // A missing or inaccessible file knows no key.
        if (platform::is_not_found(file.error()) || file.error().os_code == EACCES) return out;
        return std::unexpected(file.error());
    }
    if (file->too_large) return std::unexpected(Error{"known_hosts: file too large", std::nullopt});
    if (!is_valid_utf8(file->bytes)) return std::unexpected(Error{"known_hosts: not valid UTF-8", std::nullopt});
    std::size_t number = 0;
    for (std::string_view line : text_lines(file->bytes)) {
        if (line.starts_with('#')) continue;
        ++number;
        const auto fields = split(line, ' ');
        if (fields.size() < 3) continue;
        bool concerns = false;
        for (std::string_view entry : split(fields[0], ','))
            if (entry_matches(entry, pattern)) concerns = true;
        // A broken key stops the lookup just for the hosts its line names; for other hosts the
        // line is passed over here.
        if (!concerns) continue;
        auto key = decode_key_field(fields[2]);
        if (!key)
            return std::unexpected(
                Error{"known_hosts: undecodable key on line " + std::to_string(number), std::nullopt});
        out.push_back(KnownHostKey{number, std::move(*key)});
    }
    return out;
}

HostKeyVerdict judge_host_key(const Result<std::vector<KnownHostKey>>& known, const SshPublicKey& received) {
    if (!known) return {HostKeyVerdict::Kind::Refused, 0};
    const auto type = ssh_key_type_name(received.blob);
    if (!type) return {HostKeyVerdict::Kind::Refused, 0};
    bool matched = false;
    // A match does not end the loop: a further stored key of the same type that differs still
    // makes the verdict Changed. Keys of other types are passed over, so a host known by ssh-rsa
    // alone is New when it presents ssh-ed25519.
    for (const auto& k : *known) {
        if (k.key == received) {
            matched = true;
            continue;
        }
        if (ssh_key_type_name(k.key.blob) == type) return {HostKeyVerdict::Kind::Changed, k.line};
    }
    return {matched ? HostKeyVerdict::Kind::Trusted : HostKeyVerdict::Kind::New, 0};
}

HostKeyPrompt host_key_prompt(const HostKeyVerdict& verdict, const std::filesystem::path& path,
                              std::string_view pattern, const SshPublicKey& received) {
    const std::string type = ssh_key_type_name(received.blob).value_or("");
    if (verdict.kind != HostKeyVerdict::Kind::Changed) return HostKeyNew{type, host_key_fingerprint(received)};
    std::string known = "?";
    if (auto again = lookup_known_host_keys(path, pattern)) {
        // The line number finds the key again, which relies on both lookups counting alike. If the
        // file changed meanwhile and no key has that number, "?" stays.
        for (const auto& k : *again)
            if (k.line == verdict.changed_line) {
                known = host_key_fingerprint(k.key);
                break;
            }
    }
    return HostKeyChanged{type, known, host_key_fingerprint(received)};
}

bool remember_host_key(const std::filesystem::path& path, std::string_view pattern, const SshPublicKey& key) {
    const auto type = ssh_key_type_name(key.blob);
    if (!type) return false;
    std::string text;
    auto file = platform::read_whole_file(path, kKnownHostsMaxBytes);
    if (file) {
        if (file->too_large) return false;
        if (is_valid_utf8(file->bytes)) {
            // Kept lines are written back with a plain line feed, so carriage returns at line ends
            // vanish in the rewrite.
            for (std::string_view line : text_lines(file->bytes))
                if (auto kept = rewritten_line(line, pattern, *type)) text += *kept + "\n";
        } else {
            // Not ours to rewrite: its bytes stay as they are, the entry goes after them.
            text = std::move(file->bytes);
            if (!text.empty() && text.back() != '\n') text += '\n';
        }
    } else if (!platform::is_not_found(file.error())) {
        return false;  // an existing file that cannot be read is left alone
    }
    text += key_line_text(pattern, key);
    // A folder that cannot be made fails the write below, which is reported.
    if (path.has_parent_path()) (void)platform::make_dirs(path.parent_path());
    platform::AtomicWriteOptions options;
    options.sync_folder = true;
    return atomic_write_file(path, text, options).has_value();
}

bool check_server_key(const std::filesystem::path& known_hosts, std::string_view host, std::uint16_t port,
                      const SshPublicKey& received, const HostKeyCallback& callback) {
    const std::string pattern = known_hosts_pattern(host, port);
    const auto verdict = judge_host_key(lookup_known_host_keys(known_hosts, pattern), received);
    switch (verdict.kind) {
        case HostKeyVerdict::Kind::Trusted: return true;
        case HostKeyVerdict::Kind::Refused: return false;
        case HostKeyVerdict::Kind::New:
        case HostKeyVerdict::Kind::Changed: break;
    }
    if (!callback) return false;
    // The callback answers true to refuse, the reverse of this function's own result.
    if (callback(host_key_prompt(verdict, known_hosts, pattern, received))) return false;
    remember_host_key(known_hosts, pattern, received);  // accepted for this connection whatever the write did
    return true;
}

}  // namespace tf
