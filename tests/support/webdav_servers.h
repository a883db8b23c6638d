#pragma once
// WebDAV servers for tests, each started on 127.0.0.1 on free ports by the fixture with
// its own configuration in a temporary folder, and stopped with it: Apache with mod_dav
// (plain HTTP and TLS with a certificate from a test authority, Basic login), nginx with
// its dav and dav-ext modules, lighttpd with mod_webdav, and rclone's WebDAV server.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "process.h"
#include "remote/remote_location.h"
#include "temp_dir.h"

namespace tf::test {

class WebDavServer {
public:
    virtual ~WebDavServer() = default;
    RemoteLocation location;        // host 127.0.0.1, plain HTTP, user and password
    std::uint16_t tls_port = 0;     // Apache only: the same files over TLS
    std::filesystem::path ca_file;  // Apache only: the authority that signed its certificate
    std::filesystem::path files;    // the folder the remote path `remote_root` shows
    std::string remote_root;
    std::string name;
};

// `/usr/sbin/apache2 -f CONF -DFOREGROUND`; the files under the remote path "/dav".
std::unique_ptr<WebDavServer> start_apache_dav(const std::filesystem::path& work);
// `/usr/sbin/nginx -p DIR -c CONF` with its dav and dav-ext modules at `location /dav/`
// (Basic login); the files under the remote path "/dav".
std::unique_ptr<WebDavServer> start_nginx_dav(const std::filesystem::path& work);
// `/usr/sbin/lighttpd -D -f CONF` with mod_webdav for the URLs under /dav (Basic login);
// the files under the remote path "/dav".
std::unique_ptr<WebDavServer> start_lighttpd_dav(const std::filesystem::path& work);
// `rclone serve webdav --addr 127.0.0.1:PORT --user U --pass P DIR`; the files at "/".
std::unique_ptr<WebDavServer> start_rclone_webdav(const std::filesystem::path& work);

// Runs a program to its end; its exit status (nullopt when it did not end in time). Linux
// only.
std::optional<int> run_to_end(std::vector<std::string> argv, const std::filesystem::path& log,
                              std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace tf::test
