/*
 * Turns a location's settings and a tab's virtual path into the server path, the URL and the short
 * labels shown for them. The virtual root holds protocol, host and port as its leading names;
 * remote_join_path skips that many names of a tab path and appends the rest to the server root,
 * and remote_url_text puts the result behind user, host and port. The password enters none of
 * these texts.
 */
#include "remote/remote_location.h"

#include <fmt/format.h>

#include "util/lossy_utf8.h"
#include "util/path_compare.h"

namespace tf {

std::string_view remote_root_scheme(RemoteProtocol p) {
    switch (p) {
        case RemoteProtocol::Ftp: return "ftp";
        case RemoteProtocol::Sftp: return "sftp";
        case RemoteProtocol::WebDav: return "webdav";
    }
    // Reached by a value that no case matches, which then counts as SFTP.
    return "sftp";
}

std::string_view remote_protocol_label(RemoteProtocol p) {
    switch (p) {
        case RemoteProtocol::Ftp: return "FTP";
        case RemoteProtocol::Sftp: return "SFTP";
        case RemoteProtocol::WebDav: return "WebDAV";
    }
    return "SFTP";
}

std::filesystem::path remote_virtual_root(const RemoteLocation& location) {
    // Host "srv" on SFTP port 22 gives \REMOTE\sftp\srv_22; the user name is not part of it, so
    // two accounts on one server share a root.
    return path_from_utf8(
        fmt::format("\\REMOTE\\{}\\{}_{}", remote_root_scheme(location.protocol), location.host, location.port));
}

std::string remote_join_path(std::string_view root_path, const std::filesystem::path& virtual_root,
                             const std::filesystem::path& tab_path) {
    // Trailing slashes go first because each name brings its own: "/data/" with names a and b
    // gives "/data/a/b", while "/" with no names empties here and is restored at the end.
    std::string out(root_path);
    while (!out.empty() && out.back() == '/') out.pop_back();
    if (path_is_under(tab_path, virtual_root)) {
        const std::string& tab_text = path_utf8(tab_path);
        const auto names = path_names(tab_text);
        const std::size_t skip = path_names(path_utf8(virtual_root)).size();
        for (std::size_t i = skip; i < names.size(); ++i) {
            // Left out, not resolved: names a, "..", b give "/a/b", not "/b".
            if (names[i] == "..") continue;
            out.push_back('/');
            append_lossy_utf8(out, names[i]);
        }
    }
    if (out.empty()) out.push_back('/');
    return out;
}

std::string remote_url_text(const RemoteLocation& location, const std::filesystem::path& virtual_root,
                            const std::filesystem::path& tab_path) {
    std::string_view scheme;
    switch (location.protocol) {
        case RemoteProtocol::Ftp: scheme = "ftp"; break;
        case RemoteProtocol::Sftp: scheme = "sftp"; break;
        case RemoteProtocol::WebDav: scheme = location.insecure_http ? "http" : "https"; break;
    }
    return fmt::format("{}://{}@{}:{}{}", scheme, location.username, location.host, location.port,
                       remote_join_path(location.root_path, virtual_root, tab_path));
}

std::string remote_display_url(const RemoteLocation& location) {
    std::uint16_t default_port = 22;
    switch (location.protocol) {
        case RemoteProtocol::Ftp: default_port = 21; break;
        case RemoteProtocol::Sftp: default_port = 22; break;
        // Plain HTTP is not told apart, so a WebDAV location on port 80 shows its port.
        case RemoteProtocol::WebDav: default_port = 443; break;
    }
    const std::string_view scheme = remote_root_scheme(location.protocol);
    if (location.port == default_port) return fmt::format("{}://{}", scheme, location.host);
    return fmt::format("{}://{}:{}", scheme, location.host, location.port);
}

}  // namespace tf
