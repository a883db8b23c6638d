#pragma once
// A saved remote location, as kept in the configuration file.
#include <cstdint>
#include <optional>
#include <string>

namespace tf {

enum class RemoteProtocol : std::uint8_t { Ftp = 0, Sftp = 1, WebDav = 2 };

struct RemoteFavorite {
    std::string label;
    RemoteProtocol protocol = RemoteProtocol::Ftp;
    std::string host;
    std::uint16_t port = 0;
    std::string username;
    std::string root_path;
    bool insecure_http = false;
    // Base64 of the password as protected for the current user; nullopt = none kept.
    std::optional<std::string> password_protected;

    bool operator==(const RemoteFavorite&) const = default;
};

}  // namespace tf
