// WebDAV request URLs, status texts, the multistatus reader and its dates, without a server.
#include <gtest/gtest.h>

#include "remote/webdav_http.h"
#include "remote/webdav_listing.h"
#include "support/language_guard.h"

namespace tf {
namespace {

using E = RemoteEntry;

// HTTP dates carry whole seconds, so the second argument stays 0.
constexpr FileTime at(std::int64_t unix_seconds) { return file_time_from_unix(unix_seconds, 0); }
constexpr std::int64_t kNov1994 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

// The input is a plain path, not an encoded one: '%' itself becomes %25, so "/100%+1" gives
// "/100%25%2B1". Slashes stay as separators, doubled ones included, a missing first slash is
// added, and UTF-8 is escaped byte by byte.
TEST(WebDavUrl, PathsArePercentEncodedPieceByPiece) {
    const std::string base = "https://h:443";
    const struct {
        const char* path;
        const char* url;
    } cases[] = {
        {"", "https://h:443"},
        {"/", "https://h:443/"},
        {"/a b/c", "https://h:443/a%20b/c"},
        {"/x#y?z", "https://h:443/x%23y%3Fz"},
        {"/100%+1", "https://h:443/100%25%2B1"},
        {"/caf\xC3\xA9", "https://h:443/caf%C3%A9"},
        {"//double//", "https://h:443//double//"},
        {"/keep-._~", "https://h:443/keep-._~"},
        {"no-slash", "https://h:443/no-slash"},
    };
    for (const auto& c : cases) EXPECT_EQ(webdav_url_for_path(base, c.path), c.url) << c.path;
}

TEST(WebDavUrl, BaseUrlAlwaysWritesThePortAndRefusesHostsThatBreakAUrl) {
    // The refusal below is compared as a whole text, in French, so the language has to be fixed.
    test::LanguageGuard french(0);
    RemoteLocation loc;
    loc.protocol = RemoteProtocol::WebDav;
    loc.host = "files.example";
    loc.port = 443;
    // 443 is written though it is the default port of https.
    EXPECT_EQ(webdav_base_url(loc).value(), "https://files.example:443");
    // The flag changes the scheme only; the port is the location's own and has to be set with it.
    loc.insecure_http = true;
    loc.port = 80;
    EXPECT_EQ(webdav_base_url(loc).value(), "http://files.example:80");
    // An IPv6 address needs brackets, or its colons would run into the one before the port.
    loc.host = "::1";
    EXPECT_EQ(webdav_base_url(loc).value(), "http://[::1]:80");
    // Characters that would change what the URL means are refused: '/', '?' and '#' end the host,
    // '@' turns what stands before it into a user name, and a line break would start a new header
    // line. Brackets are added by the function, so "[::1]x", which brings its own, is refused too.
    // The message repeats the host unchanged.
    for (const char* bad : {"", "a/b", "a?b", "user@evil", "a#b", "a b", "a\r\nHost: x", "[::1]x", "a\\b"}) {
        loc.host = bad;
        auto r = webdav_base_url(loc);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error().text, std::string("Nom d'hote invalide : ") + bad);
    }
}

TEST(WebDavStatus, DisplayOfKnownAndUnknownCodes) {
    EXPECT_EQ(http_status_display(404), "404 Not Found");
    EXPECT_EQ(http_status_display(412), "412 Precondition Failed");
    EXPECT_EQ(http_status_display(401), "401 Unauthorized");
    // A code without a known phrase keeps its number, so it can still be read in an error.
    EXPECT_EQ(http_status_display(599), "599 <unknown status code>");
}

TEST(WebDavPropfind, BodyIsTheNineLinesOf197Bytes) {
    EXPECT_EQ(kWebDavPropfindBody.size(), 197u);
    // Eight line feeds separate nine lines, since the last line has none at its end.
    EXPECT_EQ(std::count(kWebDavPropfindBody.begin(), kWebDavPropfindBody.end(), '\n'), 8);
    EXPECT_FALSE(kWebDavPropfindBody.ends_with('\n'));
}

// Neither argument is escaped, which lets the cases below put broken escapes and character
// references into an href.
std::string response(const std::string& href, const std::string& props) {
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props +
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}
std::string multistatus(const std::string& responses) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\">" + responses +
           "</D:multistatus>";
}

// Elements are known by their local name in any case, so the prefixes "m:", "lp1:" and "x:" all
// work, and a collection element counts even outside resourcetype. CDATA is passed over: the href
// "<![CDATA[/zzz]]>/real" reads as "/real".
TEST(WebDavMultistatus, EntriesFromTheRepliesOfCommonServers) {
    const std::string dir = "<D:resourcetype><D:collection/></D:resourcetype>";
    // "%ZZ" is no escape and stays; "%FF" stays because that byte alone is not UTF-8. A name with
    // an encoded slash, as in "/a%2F..%2Fetc", is dropped whole rather than split, and so is
    // "%2E%2E". Of the references, &#x41; and &#66; give A and B while the unknown &nbsp; gives
    // nothing, hence "a&bcAB".
    const struct {
        const char* name;
        std::string body;
        // The path that was asked about. Its own response is left out, compared without trailing
        // slashes: "/dav/docs//" matches the href "/dav/docs/". Asking about a file therefore
        // gives no entries.
        const char* requested;
        // Name, size, date and folder flag, in the order of the reply. A length may have blanks
        // around it or a plus, so "+7" gives 7; "12a" and "-5" leave 0 and do not fail the
        // listing.
        std::vector<E> want;
    } cases[] = {
        {"self skipped, trailing slashes ignored",
         multistatus(response("/dav/docs/", dir) +
                     response("/dav/docs/a.txt", "<D:getcontentlength>5</D:getcontentlength>")),
         "/dav/docs//",
         {{"a.txt", 5, std::nullopt, false}}},
        {"root self skipped",
         multistatus(response("/", dir) + response("/x/", dir)),
         "",
         {{"x", 0, std::nullopt, true}}},
        {"root self skipped for /", multistatus(response("/", dir)), "/", {}},
        {"absolute href of the folder itself skipped",
         multistatus(response("http://h:80/dav/docs/", dir) + response("http://h/dav/docs/a.txt", "")),
         "/dav/docs",
         {{"a.txt", 0, std::nullopt, false}}},
        {"%20 decoded, folder",
         multistatus(response("/dav/My%20Files/", dir)),
         "/dav",
         {{"My Files", 0, std::nullopt, true}}},
        {"%ZZ kept", multistatus(response("/a%ZZb", "")), "/", {{"a%ZZb", 0, std::nullopt, false}}},
        {"%FF not UTF-8: undecoded", multistatus(response("/x%FF", "")), "/", {{"x%FF", 0, std::nullopt, false}}},
        {"encoded slash is dropped, not split", multistatus(response("/a%2F..%2Fetc", "")), "/", {}},
        {"encoded dot-dot dropped", multistatus(response("/dav/%2E%2E/", dir)), "/dav", {}},
        {"length with blanks and line feeds",
         multistatus(response("/f", "<D:getcontentlength>\n  1234 \n</D:getcontentlength>")),
         "/",
         {{"f", 1234, std::nullopt, false}}},
        {"length 12a and negative leave 0",
         multistatus(response("/f", "<D:getcontentlength>12a</D:getcontentlength>") +
                     response("/g", "<D:getcontentlength>-5</D:getcontentlength>")),
         "/",
         {{"f", 0, std::nullopt, false}, {"g", 0, std::nullopt, false}}},
        {"length with plus",
         multistatus(response("/f", "<D:getcontentlength>+7</D:getcontentlength>")),
         "/",
         {{"f", 7, std::nullopt, false}}},
        {"date read",
         multistatus(response("/f", "<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>")),
         "/",
         {{"f", 0, at(kNov1994), false}}},
        {"prefixes and case",
         "<m:MultiStatus "
         "xmlns:m=\"DAV:\"><m:Response><lp1:HREF>/k</lp1:HREF><x:collection/></m:Response></m:MultiStatus>",
         "/",
         {{"k", 0, std::nullopt, true}}},
        {"collection outside resourcetype",
         multistatus(response("/c", "<D:collection/>")),
         "/",
         {{"c", 0, std::nullopt, true}}},
        {"CDATA counts for nothing",
         multistatus("<D:response><D:href><![CDATA[/zzz]]>/real</D:href></D:response>"),
         "/",
         {{"real", 0, std::nullopt, false}}},
        {"references decoded, unknown dropped",
         multistatus(response("/a&amp;b&nbsp;c&#x41;&#66;", "")),
         "/",
         {{"a&bcAB", 0, std::nullopt, false}}},
        {"display name is not used",
         multistatus(response("/real.txt", "<D:displayname>../../evil</D:displayname>")),
         "/",
         {{"real.txt", 0, std::nullopt, false}}},
        {"empty body", "", "/", {}},
        {"blank body with a byte-order mark", "\xEF\xBB\xBF  \n", "/", {}},
        {"HTML without responses", "<html><body><p>Hello</p></body></html>", "/", {}},
        {"file's own response only",
         multistatus(response("/dav/f.txt", "<D:getcontentlength>3</D:getcontentlength>")),
         "/dav/f.txt",
         {}},
        {"pretty-printed reply",
         "<?xml version=\"1.0\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n  <D:response>\n    <D:href>/p/q.txt</D:href>\n"
         "    <D:propstat>\n      <D:prop>\n        <D:getcontentlength>9</D:getcontentlength>\n      </D:prop>\n"
         "    </D:propstat>\n  </D:response>\n</D:multistatus>\n",
         "/p",
         {{"q.txt", 9, std::nullopt, false}}},
        {"href over several lines keeps its blanks",
         multistatus("<D:response><D:href>/p/\n  x\n  </D:href></D:response>"),
         "/p",
         {{"\n  x\n  ", 0, std::nullopt, false}}},
    };
    for (const auto& c : cases) {
        auto r = webdav_parse_multistatus(c.body, c.requested, "http://h:80");
        ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().text;
        EXPECT_EQ(*r, c.want) << c.name;
    }
}

TEST(WebDavMultistatus, OnlyDirectChildrenOfTheFolderAreEntries) {
    const std::string dir = "<D:resourcetype><D:collection/></D:resourcetype>";
    // The folder is given decoded while the hrefs are encoded, so the two can be compared only
    // after decoding; that also makes %c3 and %C3 equal.
    const std::string folder = "/s/dossier \xC3\xA9t\xC3\xA9";
    const struct {
        const char* name;
        // An href is resolved before it is compared: dot segments are worked out, doubled slashes
        // count as one, a query is cut off and a relative href starts at the folder. So
        // "/s/other/../" followed by the folder's name leads back in, while the folder followed by
        // "/../outside.txt" becomes "/s/outside.txt" and is no child. An absolute href must also
        // match the origin's scheme, host and port.
        std::string href;
        std::vector<std::string> want;  // names, a folder's with '/'
    } cases[] = {
        {"absolute, same origin, the folder itself", "http://127.0.0.1:8080/s/dossier%20%C3%A9t%C3%A9/", {}},
        {"absolute, without its trailing slash", "http://127.0.0.1:8080/s/dossier%20%C3%A9t%C3%A9", {}},
        {"absolute, scheme and host in capitals", "HTTP://127.0.0.1:8080/s/dossier%20%c3%a9t%c3%a9/", {}},
        {"absolute, a child", "http://127.0.0.1:8080/s/dossier%20%C3%A9t%C3%A9/a%20b.txt", {"a b.txt"}},
        {"absolute, a child with a query", "http://127.0.0.1:8080/s/dossier%20%C3%A9t%C3%A9/q.txt?x=1", {"q.txt"}},
        {"absolute, another port", "http://127.0.0.1:8081/s/dossier%20%C3%A9t%C3%A9/a.txt", {}},
        {"absolute, another host", "http://127.0.0.2:8080/s/dossier%20%C3%A9t%C3%A9/a.txt", {}},
        {"absolute, another scheme", "https://127.0.0.1:8080/s/dossier%20%C3%A9t%C3%A9/a.txt", {}},
        {"a grandchild", "/s/dossier%20%C3%A9t%C3%A9/deep/grandchild.txt", {}},
        {"dot-dot leaves the folder", "/s/dossier%20%C3%A9t%C3%A9/../outside.txt", {}},
        {"dot-dot back into the folder", "/s/other/../dossier%20%C3%A9t%C3%A9/back.txt", {"back.txt"}},
        {"dot segment stays", "/s/./dossier%20%C3%A9t%C3%A9/./here.txt", {"here.txt"}},
        {"doubled slashes", "//s//dossier%20%C3%A9t%C3%A9//twice.txt", {"twice.txt"}},
        {"relative to the folder", "rel.txt", {"rel.txt"}},
        {"an encoded slash is refused", "/s/dossier%20%C3%A9t%C3%A9/a%2Fb", {}},
        {"an encoded backslash is refused", "/s/dossier%20%C3%A9t%C3%A9/a%5Cb", {}},
        {"a sibling", "/s/dossier/x.txt", {}},
        {"the parent", "/s/", {}},
    };
    for (const auto& c : cases) {
        // The response carries no properties, so the href alone decides whether there is an entry.
        auto r = webdav_parse_multistatus(multistatus(response(c.href, "")), folder, "http://127.0.0.1:8080");
        ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().text;
        std::vector<std::string> got;
        for (const auto& e : *r) got.push_back(e.name + (e.is_dir ? "/" : ""));
        EXPECT_EQ(got, c.want) << c.name;
    }
    // The folder's own response tells whether it is a collection.
    const std::string own = multistatus(response("http://127.0.0.1:8080/s/dossier%20%C3%A9t%C3%A9/", dir));
    EXPECT_TRUE(webdav_multistatus_is_collection(own, folder, "http://127.0.0.1:8080"));
    EXPECT_TRUE(webdav_multistatus_is_collection(own, folder + "/", "http://127.0.0.1:8080"));
    // With another port in the origin the response no longer belongs to the folder, so the answer
    // is false although it holds a collection.
    EXPECT_FALSE(webdav_multistatus_is_collection(own, folder, "http://127.0.0.1:9"));
    EXPECT_FALSE(webdav_multistatus_is_collection(multistatus(response("/s/f.txt", "")), "/s/f.txt", ""));
    // A reply that cannot be read gives false and not an error, so the caller cannot tell it from
    // a plain file.
    EXPECT_FALSE(webdav_multistatus_is_collection("<<<", folder, ""));
}

TEST(WebDavMultistatus, MalformedRepliesGiveTheReadersTextAndNoEntries) {
    // Tags that do not pair up are "ill-formed": multistatus ends while response is still open,
    // and br is never closed. Markup that cannot be read as a tag, such as one the text breaks off
    // in, is a "syntax error".
    const struct {
        const char* body;
        const char* starts;
    } cases[] = {
        {"<D:multistatus><D:response><D:href>/a</D:href></D:multistatus>", "ill-formed document: "},
        {"<html><body><br></body></html>", "ill-formed document: "},
        {"<D:multistatus><D:response", "syntax error: "},
        {"<<<", "syntax error: "},
    };
    for (const auto& c : cases) {
        auto r = webdav_parse_multistatus(c.body, "/");
        // The first body has a whole href before its fault, yet the result is an error and not a
        // partial list, which would look like a folder with fewer files.
        ASSERT_FALSE(r.has_value()) << c.body;
        EXPECT_TRUE(r.error().text.starts_with(c.starts)) << r.error().text;
    }
}

TEST(WebDavMultistatus, DeepNestingDoesNotExhaustTheStack) {
    std::string body = "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/deep</D:href>";
    // A reader that calls itself for each level would need 200000 frames at once, more than a
    // usual stack holds.
    for (int i = 0; i < 200000; ++i) body += "<x>";
    for (int i = 0; i < 200000; ++i) body += "</x>";
    body += "</D:response></D:multistatus>";
    auto r = webdav_parse_multistatus(body, "/");
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->size(), 1u);
}

TEST(WebDavDates, TheFormOfRfc1123Only) {
    // The weekday must be there but is not checked against the date, the month's case matters, and
    // the zone is not applied: CET gives the same time as GMT. 31 February counts on 30 days from
    // the 1st, to 3 March 2021, which is 1614729600.
    const struct {
        const char* text;
        // No value stands for text of another form and for times out of range alike. The first
        // second of 1970 gives 0 and the one before it nothing. A day of 9223372036854775807 still
        // fits a signed 64-bit number, but its seconds do not, so parsing the digits is not check
        // enough.
        std::optional<FileTime> want;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", at(kNov1994)},
        {"  Sun, 06 Nov 1994 08:49:37 GMT\n", at(kNov1994)},
        {"Sun, 06 Nov 1994 08:49:37 CET", at(kNov1994)},
        {"06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
        {"1994-11-06T08:49:37Z", std::nullopt},
        {"Sun, 31 Feb 2021 00:00:00 GMT", at(1614729600)},  // runs on into March
        {"Thu, 01 Jan 1970 00:00:00 GMT", at(0)},
        {"Wed, 31 Dec 1969 23:59:59 GMT", std::nullopt},
        {"Sun, +06 Nov +1994 +08:49:37 GMT", at(kNov1994)},
        {"Sun, 06 Nov 1994 08:49 GMT", std::nullopt},
        {"Sun, 99999999999999999999 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 9223372036854775807 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 999999999999 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 18446744073709551615:00:00 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(webdav_parse_http_date(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace tf
