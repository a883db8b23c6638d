#pragma once
// The question an SSH connection puts to the user about a server key it does not trust yet,
// and the callable that carries it to the user and brings back the answer.
#include <functional>
#include <string>
#include <variant>

namespace tf {

// A key the known-hosts file has no entry for.
struct HostKeyNew {
    std::string key_type;
    std::string fingerprint;
};
// A key that differs from the one the known-hosts file holds for that host and type.
// `known_fingerprint` is "?" when the stored key cannot be read.
struct HostKeyChanged {
    std::string key_type;
    std::string known_fingerprint;
    std::string received_fingerprint;
};
using HostKeyPrompt = std::variant<HostKeyNew, HostKeyChanged>;

// Asked once per untrusted key during one connect; returns true when the key is refused.
// Copies share one conversation with the user.
using HostKeyCallback = std::function<bool(const HostKeyPrompt&)>;

}  // namespace tf
