/*
 * Builds the URL text for the WebDAV requests and the status text shown for replies, as pure
 * string work with no I/O and no shared state. A location first becomes a base URL, which is also
 * where a bad host is turned into an error. That base is then joined with a remote path for each
 * request URL, a step that checks nothing and cannot report failure. The status text is
 * independent of both.
 */
#include "remote/webdav_http.h"

#include <fmt/format.h>

#include <cctype>

#include "util/lang.h"
#include "util/percent_encode.h"

namespace tf {

// The host is taken without brackets, since they are added here for an IPv6 literal; "[::1]" is
// refused because '[' fails the literal's character test.
Result<std::string> webdav_base_url(const RemoteLocation& location) {
    const std::string& host = location.host;
    // A DNS name or IPv4 address has no ':', so one colon is enough to select the IPv6 rules and
    // the bracketed form.
    const bool ipv6 = host.find(':') != std::string::npos;
    bool bad = host.empty();
    // Iterating as unsigned char matters: std::isalnum is undefined for negative values, and a
    // signed byte above 0x7F would also pass the <= 0x20 test.
    for (unsigned char c : host) {
        // '/', '?' and '#' would end the host part early, and '@' would turn what precedes it into
        // user information, so the URL would name a different host.
        if (c <= 0x20 || c == 0x7F || c == '/' || c == '?' || c == '@' || c == '#' || c == '\\') bad = true;
        if (!ipv6 && (c == '[' || c == ']')) bad = true;
        if (ipv6 && !(std::isalnum(c) || c == ':' || c == '.')) bad = true;
    }
    if (bad)
        return std::unexpected(
            Error{std::string(tr("Nom d'hote invalide : ", "Invalid host name: ")) + host, std::nullopt});
    const std::string_view scheme = location.insecure_http ? "http" : "https";
    if (ipv6) return fmt::format("{}://[{}]:{}", scheme, host, location.port);
    return fmt::format("{}://{}:{}", scheme, host, location.port);
}

// The path must arrive unencoded, because a '%' already in it is encoded again: "a%20b" becomes
// "a%2520b".
std::string webdav_url_for_path(std::string_view base_url, std::string_view path) {
    std::string out(base_url);
    if (path.empty()) return out;
    if (!path.starts_with('/')) out.push_back('/');
    out += percent_encode_path(path);
    return out;
}

std::string http_status_display(long code) {
    std::string_view phrase;
    switch (code) {
        case 100: phrase = "Continue"; break;
        case 101: phrase = "Switching Protocols"; break;
        case 102: phrase = "Processing"; break;
        case 103: phrase = "Early Hints"; break;
        case 200: phrase = "OK"; break;
        case 201: phrase = "Created"; break;
        case 202: phrase = "Accepted"; break;
        case 203: phrase = "Non Authoritative Information"; break;
        case 204: phrase = "No Content"; break;
        case 205: phrase = "Reset Content"; break;
        case 206: phrase = "Partial Content"; break;
        case 207: phrase = "Multi-Status"; break;
        case 208: phrase = "Already Reported"; break;
        case 226: phrase = "IM Used"; break;
        case 300: phrase = "Multiple Choices"; break;
        case 301: phrase = "Moved Permanently"; break;
        case 302: phrase = "Found"; break;
        case 303: phrase = "See Other"; break;
        case 304: phrase = "Not Modified"; break;
        case 305: phrase = "Use Proxy"; break;
        case 307: phrase = "Temporary Redirect"; break;
        case 308: phrase = "Permanent Redirect"; break;
        case 400: phrase = "Bad Request"; break;
        case 401: phrase = "Unauthorized"; break;
        case 402: phrase = "Payment Required"; break;
        case 403: phrase = "Forbidden"; break;
        case 404: phrase = "Not Found"; break;
        case 405: phrase = "Method Not Allowed"; break;
        case 406: phrase = "Not Acceptable"; break;
        case 407: phrase = "Proxy Authentication Required"; break;
        case 408: phrase = "Request Timeout"; break;
        case 409: phrase = "Conflict"; break;
        case 410: phrase = "Gone"; break;
        case 411: phrase = "Length Required"; break;
        case 412: phrase = "Precondition Failed"; break;
        case 413: phrase = "Payload Too Large"; break;
        case 414: phrase = "URI Too Long"; break;
        case 415: phrase = "Unsupported Media Type"; break;
        case 416: phrase = "Range Not Satisfiable"; break;
        case 417: phrase = "Expectation Failed"; break;
        case 418: phrase = "I'm a teapot"; break;
        case 421: phrase = "Misdirected Request"; break;
        case 422: phrase = "Unprocessable Entity"; break;
        case 423: phrase = "Locked"; break;
        case 424: phrase = "Failed Dependency"; break;
        case 426: phrase = "Upgrade Required"; break;
        case 428: phrase = "Precondition Required"; break;
        case 429: phrase = "Too Many Requests"; break;
        case 431: phrase = "Request Header Fields Too Large"; break;
        case 451: phrase = "Unavailable For Legal Reasons"; break;
        case 500: phrase = "Internal Server Error"; break;
        case 501: phrase = "Not Implemented"; break;
        case 502: phrase = "Bad Gateway"; break;
        case 503: phrase = "Service Unavailable"; break;
        case 504: phrase = "Gateway Timeout"; break;
        case 505: phrase = "HTTP Version Not Supported"; break;
        case 506: phrase = "Variant Also Negotiates"; break;
        case 507: phrase = "Insufficient Storage"; break;
        case 508: phrase = "Loop Detected"; break;
        case 510: phrase = "Not Extended"; break;
        case 511: phrase = "Network Authentication Required"; break;
        // Codes without a case, such as 299, still show their number: "299 <unknown status code>".
        default: phrase = "<unknown status code>"; break;
    }
    // Padding to three digits affects only codes below 100: 7 is shown as "007".
    return fmt::format("{:03} {}", code, phrase);
}

}  // namespace tf
