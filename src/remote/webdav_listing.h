#pragma once
// Reading a WebDAV folder listing: the PROPFIND body asked for, the multistatus reply
// turned into entries, and the dates of RFC 1123.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/remote_fs.h"
#include "util/error.h"
#include "util/file_time.h"

namespace tf {

// The propfind document of every listing: 197 bytes, nine lines joined by line feeds.
inline constexpr std::string_view kWebDavPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\">\n"
    "  <d:prop>\n"
    "    <d:displayname/>\n"
    "    <d:getcontentlength/>\n"
    "    <d:getlastmodified/>\n"
    "    <d:resourcetype/>\n"
    "  </d:prop>\n"
    "</d:propfind>";

// The fields gathered for the open `response` element.
struct MultistatusResponse {
    std::string href;
    std::string display_name;
    std::string last_modified;
    std::uint64_t size = 0;
    bool collection = false;
};

// Adds one piece of text to the field the (lower-cased local) element name selects:
// href, displayname and getlastmodified append; getcontentlength, trimmed, replaces the
// size when it reads as an unsigned decimal number (a leading '+' allowed); any other
// element takes nothing.
void webdav_store_prop_text(MultistatusResponse& response, std::string_view element, std::string_view text);

// The entries of a multistatus reply in the order of its responses: those whose href
// names a direct child of `requested_path`. An href is an absolute URL (its path is used
// when its scheme, host and port are those of `origin`, "http://host:port"; one of
// another origin names no entry), a path from the top, or a path relative to the folder.
// Paths are compared segment by segment, each percent-decoded (kept as written when the
// decoded bytes are not UTF-8), empty segments skipped and "." and ".." resolved, so the
// folder's own response is known with or without its trailing '/'. An entry is named
// after the last segment; a name that could leave the folder (an encoded '/' among
// others) is dropped. Error: the XML reader's description ("syntax error: ..." or
// "ill-formed document: ...").
Result<std::vector<RemoteEntry>> webdav_parse_multistatus(std::string_view body, std::string_view requested_path,
                                                          std::string_view origin = {});

// Whether the reply's own response for `requested_path` (read as above) marks a
// collection; false without one, or for a reply that cannot be read.
bool webdav_multistatus_is_collection(std::string_view body, std::string_view requested_path, std::string_view origin);

// "Sun, 06 Nov 1994 08:49:37 GMT" as a file time (every zone read as UTC); none for
// another form, a date before 1970 or one past the end of the scale.
std::optional<FileTime> webdav_parse_http_date(std::string_view text);

// '%' with two hexadecimal digits becomes that byte; anything else stays as written.
std::string webdav_percent_decode(std::string_view text);

}  // namespace tf
