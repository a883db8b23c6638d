#pragma once
// The program's own known-hosts file of SSH server keys, and the decision it gives about
// a key a server presents. One entry per line: host entries separated by commas (written
// out, or hashed as "|1|<salt>|<HMAC-SHA1 of the pattern>"), the key type, the Base64 of
// the key's wire encoding, then anything. Lines starting with '#' are comments.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/host_key.h"
#include "util/error.h"

namespace tf {

// A public key by its SSH wire encoding; its type is the name the encoding starts with.
struct SshPublicKey {
    std::string blob;
    bool operator==(const SshPublicKey&) const = default;
};

// The type name at the start of a wire encoding ("ssh-ed25519", "ssh-rsa",
// "ecdsa-sha2-nistp256"), nullopt when the bytes hold no such name.
std::optional<std::string> ssh_key_type_name(std::string_view blob);

// "SHA256:" and the unpadded Base64 of the SHA-256 of the wire encoding.
std::string host_key_fingerprint(const SshPublicKey& key);

// The host text alone for port 22, "[host]:port" for any other port.
std::string known_hosts_pattern(std::string_view host, std::uint16_t port);

// <config folder>/known_hosts, the folder made first (a failure is ignored); without a
// configuration folder, "tarnwickfiler_known_hosts" in the current folder.
std::filesystem::path known_hosts_file_path();

struct KnownHostKey {
    std::size_t line = 0;  // counted from 1, comment lines not counted
    SshPublicKey key;
};

// Every key recorded for `pattern`, in file order. A missing or unopenable file knows no
// key. Error: the file is not UTF-8 text, a read failed, or a line for the pattern holds
// a key that cannot be decoded.
Result<std::vector<KnownHostKey>> lookup_known_host_keys(const std::filesystem::path& path, std::string_view pattern);

// What the file says about a received key.
struct HostKeyVerdict {
    enum class Kind : std::uint8_t { Trusted, Refused, New, Changed };
    Kind kind = Kind::Refused;
    std::size_t changed_line = 0;  // Changed: the line of the first differing key of the type
};
HostKeyVerdict judge_host_key(const Result<std::vector<KnownHostKey>>& known, const SshPublicKey& received);

// The question for a New or Changed verdict; a Changed key's stored fingerprint is read
// again from the file ("?" when that fails).
HostKeyPrompt host_key_prompt(const HostKeyVerdict& verdict, const std::filesystem::path& path,
                              std::string_view pattern, const SshPublicKey& received);

// Records `key` for `pattern`: every line whose first field is the pattern goes, the
// pattern leaves the host lists (hashed or written out) of other lines holding a key of
// the same type (a line left without a host goes), and "<pattern> <type> <base64>\n"
// ends the file. The file is replaced whole by the platform's atomic write. False when
// nothing could be written.
bool remember_host_key(const std::filesystem::path& path, std::string_view pattern, const SshPublicKey& key);

// The check of a server key during a connect: Trusted accepts; New and Changed ask
// `callback` (none: refused) and a key the user accepts is remembered first. True when
// the key is accepted.
bool check_server_key(const std::filesystem::path& known_hosts, std::string_view host, std::uint16_t port,
                      const SshPublicKey& received, const HostKeyCallback& callback);

}  // namespace tf
