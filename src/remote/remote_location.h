#pragma once
// The connection settings of a remote tab or transfer, and the mapping from a remote
// tab's virtual path to the server's path and to display texts.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "remote/remote_favorite.h"  // RemoteProtocol

namespace tf {

struct RemoteLocation {
    std::string host;
    std::string username;
    std::string password;   // in memory only
    std::string root_path;  // the server folder the tab's virtual root stands for
    std::uint16_t port = 0;
    bool insecure_http = false;  // WebDAV only: plain HTTP
    RemoteProtocol protocol = RemoteProtocol::Sftp;
    bool operator==(const RemoteLocation&) const = default;
};

// "ftp", "sftp" or "webdav": the scheme component of a virtual root.
std::string_view remote_root_scheme(RemoteProtocol p);
// "FTP", "SFTP" or "WebDAV": the label of a tab caption.
std::string_view remote_protocol_label(RemoteProtocol p);

// \REMOTE\<scheme>\<host>_<port>
std::filesystem::path remote_virtual_root(const RemoteLocation& location);

// The location's root_path without trailing '/', then "/" and each name of the tab path
// below the virtual root (none when it is not under it); "" becomes "/".
std::string remote_join_path(std::string_view root_path, const std::filesystem::path& virtual_root,
                             const std::filesystem::path& tab_path);

// "<scheme>://<user>@<host>:<port><remote_join_path>", the scheme "ftp", "sftp", and for
// WebDAV "http" with insecure_http, else "https".
std::string remote_url_text(const RemoteLocation& location, const std::filesystem::path& virtual_root,
                            const std::filesystem::path& tab_path);

// The short label of a location in job titles: "<scheme>://<host>", with ":<port>" when
// the port is not the protocol's default ("ftp" 21, "sftp" 22, "webdav" 443, plain HTTP
// included).
std::string remote_display_url(const RemoteLocation& location);

}  // namespace tf
