#pragma once
// The URL and status texts of the WebDAV backend: the base URL of a location, the request
// URL of a remote path, and the status display of an HTTP reply.
#include <string>
#include <string_view>

#include "remote/remote_location.h"
#include "util/error.h"

namespace tf {

// "<scheme>://<host>:<port>": http only for a location with insecure_http, else https;
// the port always written; an IPv6 literal in brackets. A host that is empty or holds
// '/', '?', '@', '#', '[', ']' (outside an IPv6 literal), a blank or a control character
// is refused before it enters a URL.
Result<std::string> webdav_base_url(const RemoteLocation& location);

// The base URL followed by the path, each '/'-separated piece percent-encoded (letters,
// digits, '-', '.', '_' and '~' stay; every other byte becomes %XX in upper case). An
// empty path gives the base URL itself; a path not starting with '/' gets one.
std::string webdav_url_for_path(std::string_view base_url, std::string_view path);

// "404 Not Found": the code and its standard reason phrase, "<unknown status code>" for
// a code that has none.
std::string http_status_display(long code);

}  // namespace tf
