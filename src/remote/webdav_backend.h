#pragma once
// The WebDAV backend: every operation one HTTP/1.1 request (PROPFIND, MKCOL, DELETE,
// MOVE, GET, PUT) with Basic credentials, over TLS unless the location allows plain HTTP.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "remote/remote_fs.h"
#include "remote/remote_location.h"
#include "util/error.h"

namespace tf {

struct WebDavOptions {
    // Certificates trusted besides the system's store (a private authority); the server's
    // certificate and host name are always verified.
    std::optional<std::filesystem::path> extra_ca_file;
    // The reply's status line and headers after the request (and its body) went out.
    std::chrono::milliseconds reply{30'000};
    // No byte moved in either direction while a body is sent or read (a pause does not count).
    std::chrono::milliseconds idle{30'000};
    // The whole body of a listing, from its first byte.
    std::chrono::milliseconds listing_body{30'000};
};

// Builds the backend without talking to the server (the host is checked).
Result<std::unique_ptr<RemoteFs>> webdav_make_backend(const RemoteLocation& location,
                                                      const WebDavOptions& options = {});

// Builds the backend and lists the location's root path; that listing's failure is the
// connect's failure ("HTTP 401 Unauthorized", "error sending request for url (...)").
Result<std::unique_ptr<RemoteFs>> webdav_connect(const RemoteLocation& location, const WebDavOptions& options = {});

}  // namespace tf
