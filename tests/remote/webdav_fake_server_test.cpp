// The WebDAV backend against a scripted server on 127.0.0.1: replies that never come or
// stall, redirects that loop or leave the server, malformed replies, and the requests as
// they reach the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "remote/curl_loader.h"
#include "remote/transfer_control.h"
#include "remote/webdav_backend.h"
#include "support/files.h"
#include "support/ftp_servers.h"
#include "support/language_guard.h"
#include "support/library_file_guard.h"
#include "support/temp_dir.h"
#include "support/transfer_support.h"

namespace tf {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Server = test::ScriptedFtpServer;

// The request's lines up to the blank line; empty when the client closed.
std::vector<std::string> request(platform::TcpStream& s, Server& srv) {
    // The blank line that ends a request and a closed connection both come from hear() as an empty
    // string, so a request cut off midway returns the lines gathered so far. Callers test only for
    // an empty vector before they read req[0].
    std::vector<std::string> lines;
    for (;;) {
        std::string l = srv.hear(s);
        if (l.empty()) return lines;
        lines.push_back(l);
    }
}

// The request's body, as long as its Content-Length says (less when the client closed).
std::string read_body(platform::TcpStream& s, const std::vector<std::string>& req) {
    // Without a Content-Length this stays 0 and nothing is read; waiting for a body that never
    // comes would hold the handler up to the 60 s limit.
    std::size_t left = 0;
    for (const auto& l : req)
        if (l.starts_with("Content-Length: ")) left = std::stoul(l.substr(16));
    std::string body;
    char buf[512];
    while (left > 0) {
        // Asking for no more than what is left keeps the read out of the next request on a
        // kept-alive connection: a body of 1000 bytes takes 512 at most, then the rest, never byte
        // 1001.
        auto got = s.read_some(buf, std::min(left, sizeof buf), 60s);
        if (!got || *got == 0) break;
        body.append(buf, *got);
        left -= *got;
    }
    return body;
}

// A test that calls backend() has scripted a server first and passes its port. Building the
// backend sends no request, so the lines the server hears are those of the calls the test makes.
class WebDavFake : public ::testing::Test {
protected:
    void SetUp() override { test::bypass_proxies_for_loopback(); }
    std::unique_ptr<RemoteFs> backend(std::uint16_t port, const WebDavOptions& limits, std::string user = "ann",
                                      std::string password = "pw") {
        RemoteLocation loc;
        loc.protocol = RemoteProtocol::WebDav;
        loc.host = "127.0.0.1";
        loc.port = port;
        loc.insecure_http = true;
        loc.username = std::move(user);
        loc.password = std::move(password);
        loc.root_path = "/";
        auto b = webdav_make_backend(loc, limits);
        // EXPECT_ and not ASSERT_, because a fatal assertion returns without a value and compiles
        // only in a void function. A failure is recorded and the caller gets a null pointer.
        EXPECT_TRUE(b.has_value());
        return b ? std::move(*b) : nullptr;
    }
    // The path is appended unchanged, so a test passes it already percent-encoded, as in "/c%23d".
    std::string url(std::uint16_t port, const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    // Short limits where a test waits for one to pass (a server that never answers or
    // stalls); generous ones where the server answers, however late a loaded machine
    // lets its thread run.
    WebDavOptions options{std::nullopt, 400ms, 400ms, 400ms};
    WebDavOptions patient{std::nullopt, 60s, 60s, 60s};
    test::TempDir tmp;
    OpenTransferControl open = open_transfer_control();
};

TEST_F(WebDavFake, ReplyThatNeverComesFailsTheConnectWithTheRequestUrl) {
    Server srv([](platform::TcpStream& s, Server& me) { me.drain(s); });
    RemoteLocation loc;
    loc.protocol = RemoteProtocol::WebDav;
    loc.host = "127.0.0.1";
    loc.port = srv.port();
    loc.insecure_http = true;
    loc.root_path = "/dav";
    // webdav_connect sends a request of its own, unlike webdav_make_backend. The root is asked for
    // as a folder, so "/dav" appears in the error as "/dav/".
    auto c = webdav_connect(loc, options);
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error().text, "error sending request for url (" + url(srv.port(), "/dav/") + "): operation timed out");
}

TEST_F(WebDavFake, WithoutItsLibraryTheConnectGivesTheLoadErrorAndNoCrash) {
    RemoteLocation loc;
    loc.protocol = RemoteProtocol::WebDav;
    loc.host = "127.0.0.1";
    loc.port = 9;  // nothing is sent: the library is missing before any connection
    loc.insecure_http = true;
    loc.root_path = "/";
    // Language 1 gives the English text and 0 the French one. Only the start is compared; what
    // follows the colon is left open.
    const struct {
        std::uint8_t language;
        std::string starts;
    } cases[] = {{1, "Cannot load libtf-absent-curl.so.4: "}, {0, "Impossible de charger libtf-absent-curl.so.4 : "}};
    for (const auto& c : cases) {
        test::LanguageGuard lang(c.language);
        test::LibraryFileGuard missing(curl_library(), "libtf-absent-curl.so.4");
        auto made = webdav_make_backend(loc, options);
        ASSERT_FALSE(made.has_value());
        EXPECT_TRUE(made.error().text.starts_with(c.starts)) << made.error().text;
        auto connected = webdav_connect(loc, options);
        ASSERT_FALSE(connected.has_value());
        EXPECT_EQ(connected.error().text, made.error().text);
        EXPECT_FALSE(curl_library().status().has_value());
    }
    // With the last guard gone the loader must work again, so a failed load may not be remembered
    // for good.
    EXPECT_TRUE(curl_library().status().has_value());
    EXPECT_TRUE(webdav_make_backend(loc, options).has_value()) << "the library itself is used again";
}

TEST_F(WebDavFake, StalledBodiesFailAndTheDownloadLeavesNothing) {
    Server srv([](platform::TcpStream& s, Server& me) {
        const auto req = request(s, me);
        if (req.empty()) return;
        if (req[0].starts_with("GET")) {
            // Promises 100000 bytes and sends 1000. The drain() at the end then keeps the
            // connection open in silence, so the client sees a stall and not a close.
            Server::send_raw(s, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'));
        } else {
            // A listing that trickles: one byte every 50 ms, never idle, never done.
            Server::send_raw(s, "HTTP/1.1 207 Multi-Status\r\nContent-Length: 100000\r\n\r\n");
            char c;
            // At 50 ms a byte the whole body would take some 5000 s, yet no gap comes near 400 ms,
            // so only a limit on the whole listing can end it. A read that times out gives no
            // value and the loop goes on; 0 bytes mean that the client closed.
            while (!me.stopping() && s.send_all("<", 1, 1000ms)) {
                auto got = s.read_some(&c, 1, 50ms);  // paces the bytes (nothing is sent back)
                if (got && *got == 0) return;
            }
        }
        me.drain(s);
    });
    // The first duration is generous so that a server thread that runs late does not fail the
    // request before its reply begins, which gives another error text. The variable hides the
    // namespace alias, yet fs::exists still compiles: a name before :: is looked up among
    // namespaces and types only.
    auto fs = backend(srv.port(), WebDavOptions{std::nullopt, 60s, 400ms, 400ms});
    // The bytes that came before the stall were handed on; the local file goes with the
    // failure.
    std::size_t arrived = 0;
    const DownloadSink count = [&](const char*, std::size_t n) -> Result<void> {
        arrived += n;
        return {};
    };
    TransferOutcome out = fs->download_into("/f.bin", count, nullptr, open.control);
    ASSERT_EQ(out.kind, TransferOutcome::Kind::Failed);
    EXPECT_EQ(out.error, "error decoding response body: operation timed out");
    EXPECT_EQ(arrived, 1000u);
    // The same stalled reply, now written to a file: the 1000 bytes that came must not stay behind
    // under the final name.
    out = fs->download("/f.bin", tmp / "f.bin", nullptr, open.control);
    ASSERT_EQ(out.kind, TransferOutcome::Kind::Failed);
    EXPECT_FALSE(fs::exists(tmp / "f.bin"));
    auto listed = fs->list_dir("/");
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().text, "error decoding response body: operation timed out");
}

TEST_F(WebDavFake, RedirectsLoopOrLeaveTheServerAndAreNotFollowed) {
    Server other([](platform::TcpStream& s, Server& me) { me.drain(s); });
    const std::string elsewhere = url(other.port(), "/x");
    Server srv([&](platform::TcpStream& s, Server& me) {
        for (;;) {
            const auto req = request(s, me);
            if (req.empty()) return;
            // For "GET /loop HTTP/1.1" this is "/loop HTTP/1.1": the version stays on the end,
            // hence the starts_with() tests below.
            const std::string target = req[0].substr(req[0].find(' ') + 1);
            std::string location = "/loop";
            if (target.starts_with("/away")) location = elsewhere;
            if (target.starts_with("/hop")) location = "/real";
            if (target.starts_with("/real")) {
                Server::send_raw(s, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nreal");
                continue;
            }
            // The body's length is given so that the connection can carry the next request. The
            // text "moved" must not get into a downloaded file, which the check for "real" below
            // would show.
            Server::send_raw(s, "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 5\r\n\r\nmoved");
        }
    });
    auto fs = backend(srv.port(), patient);
    TransferOutcome out = fs->download("/loop", tmp / "a", nullptr, open.control);
    ASSERT_EQ(out.kind, TransferOutcome::Kind::Failed);
    EXPECT_EQ(out.error, "error following redirect for url (" + url(srv.port(), "/loop") + ")");
    EXPECT_FALSE(fs::exists(tmp / "a"));
    int gets = 0;
    for (const auto& l : srv.heard()) gets += l.starts_with("GET /loop ") ? 1 : 0;
    // The first request and ten redirects followed make 11 GETs; the eleventh redirect is the
    // error.
    EXPECT_EQ(gets, 11);

    out = fs->download("/away", tmp / "b", nullptr, open.control);
    ASSERT_EQ(out.kind, TransferOutcome::Kind::Failed);
    EXPECT_TRUE(out.error.starts_with("error following redirect for url (" + url(srv.port(), "/away") + ")"))
        << out.error;
    // The other server differs only in its port, and that is enough: the redirect is refused
    // before a connection is opened, so the credentials do not go there.
    EXPECT_EQ(other.connections(), 0);

    out = fs->download("/hop", tmp / "c", nullptr, open.control);
    ASSERT_EQ(out.kind, TransferOutcome::Kind::Completed) << out.error;
    EXPECT_EQ(test::read_file(tmp / "c"), "real");

    // A folder is never created at the place a redirect names.
    auto made = fs->create_dir("/hop");
    // The request for the folder gets the same 302 that the download followed, but here the status
    // itself is the error.
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().text, "HTTP 302 Found");
}

TEST_F(WebDavFake, RequestsCarryBasicCredentialsAndTheirOwnHeaders) {
    Server srv([](platform::TcpStream& s, Server& me) {
        for (;;) {
            const auto req = request(s, me);
            if (req.empty()) return;
            // The body has to be taken off the connection, or the next request() would read its
            // lines as a request.
            read_body(s, req);  // read past, unused
            Server::send_raw(s, "HTTP/1.1 204 No Content\r\n\r\n");
        }
    });
    auto fs = backend(srv.port(), patient, "", "");
    // A rename asks first what the source is. This 204 names no collection, so the MOVE goes to
    // the path without a trailing slash.
    ASSERT_TRUE(fs->rename("/a b", "/c#d"));
    ASSERT_TRUE(fs->remove_tree("/dir", true));
    const auto heard = srv.heard();
    auto has = [&](const std::string& line) { return std::find(heard.begin(), heard.end(), line) != heard.end(); };
    EXPECT_TRUE(has("MOVE /a%20b HTTP/1.1"));
    // A bare '#' would start a fragment and cut the name to "/c", so it has to be escaped.
    EXPECT_TRUE(has("Destination: " + url(srv.port(), "/c%23d")));
    // Overwrite: F tells the server to refuse the move when the target exists, instead of
    // replacing it.
    EXPECT_TRUE(has("Overwrite: F"));
    EXPECT_TRUE(has("Authorization: Basic Og=="));
    EXPECT_TRUE(has("Accept: */*"));
    EXPECT_TRUE(has("DELETE /dir/ HTTP/1.1"));  // a folder by its collection URL
    for (const auto& l : heard) EXPECT_FALSE(l.starts_with("User-Agent")) << l;
}

// A server may close a kept-alive connection just as the next request goes out on it:
// here the upload's first connection reads the headers, ends its side unanswered and
// takes what else comes. The library sends the request again on a new connection, and the
// file goes out whole from its first byte, counted once.
TEST_F(WebDavFake, AnUploadSentAgainOnANewConnectionSendsTheWholeFileCountedOnce) {
    const std::string data = test::bytes_of(3 << 20, 7);
    test::write_bytes(tmp / "up.bin", data);
    // Guards accepted and puts, which the server's handlers share with the test body.
    std::mutex m;
    int accepted = 0;
    std::vector<std::string> puts;  // the bodies of the PUTs answered
    Server srv([&](platform::TcpStream& s, Server& me) {
        int connection = 0;
        {
            std::lock_guard lock(m);
            connection = ++accepted;
        }
        // n counts the requests on one connection. On the first connection, request 0 is the
        // create_dir and is answered; request 1 is the upload.
        for (int n = 0;; ++n) {
            const auto req = request(s, me);
            if (req.empty()) return;
            if (connection == 1 && n == 1) {
                // Ends only the sending side. drain() goes on reading, since closing a socket with
                // unread bytes can reset the connection and give the client another error.
                s.shutdown_send();
                me.drain(s);
                return;
            }
            std::string body = read_body(s, req);
            if (req[0].starts_with("PUT")) {
                std::lock_guard lock(m);
                puts.push_back(std::move(body));
            }
            Server::send_raw(s, "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
        }
    });
    auto fs = backend(srv.port(), patient);
    ASSERT_TRUE(fs->create_dir("/d"));  // the connection the upload then goes out on
    auto progress = std::make_shared<ProgressCounter>(0);
    const TransferOutcome out = fs->upload(tmp / "up.bin", "/d/up.bin", progress, open.control);
    ASSERT_EQ(out.kind, TransferOutcome::Kind::Completed) << out.error;
    // Two connections prove that the upload was sent again; without this check the ones below
    // would also pass on a plain upload.
    EXPECT_EQ(srv.connections(), 2);
    std::lock_guard lock(m);
    ASSERT_EQ(puts.size(), 1u);
    // EXPECT_TRUE on the comparison prints two sizes on a failure, where EXPECT_EQ would print
    // both 3 MiB strings.
    EXPECT_TRUE(puts[0] == data) << puts[0].size() << " bytes of " << data.size();
    // Bytes that went out on the first connection must not stay in the count, or it would end
    // above the file's size.
    EXPECT_EQ(progress->load(), data.size());
}

std::string dav_response(const std::string& href, bool collection) {
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" +
           (collection ? "<D:resourcetype><D:collection/></D:resourcetype>" : "<D:resourcetype/>") +
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

TEST_F(WebDavFake, AbsoluteHrefsDeepAndOutsideResponsesAndCollectionUrls) {
    // Answers as a server that writes absolute hrefs, with responses that are no children
    // of the listed folder among them.
    Server srv([](platform::TcpStream& s, Server& me) {
        for (;;) {
            const auto req = request(s, me);
            if (req.empty()) return;
            read_body(s, req);  // read past, unused
            const std::string host = "http://127.0.0.1:" + std::to_string(me.port());
            const std::string& line = req[0];
            std::string body;
            // Seven responses, of which two are entries: the subfolder and a.txt. The others are
            // the folder itself, a grandchild, a path that ".." takes out of the folder, a name
            // with an encoded slash and a file on another host.
            if (line == "PROPFIND /s/dossier%20%C3%A9t%C3%A9/ HTTP/1.1") {
                body = dav_response(host + "/s/dossier%20%C3%A9t%C3%A9/", true) +
                       dav_response(host + "/s/dossier%20%C3%A9t%C3%A9/sous%20dossier/", true) +
                       dav_response(host + "/s/dossier%20%C3%A9t%C3%A9/a.txt", false) +
                       dav_response(host + "/s/dossier%20%C3%A9t%C3%A9/sous%20dossier/grandchild.txt", false) +
                       dav_response(host + "/s/dossier%20%C3%A9t%C3%A9/../outside.txt", false) +
                       dav_response(host + "/s/dossier%20%C3%A9t%C3%A9/x%2Fy", false) +
                       dav_response("http://elsewhere.example/s/dossier%20%C3%A9t%C3%A9/other.txt", false);
            } else if (line.starts_with("PROPFIND /s/d ")) {
                // This answer and the next tell rename() whether its source is a folder. The space
                // after the path in the condition keeps /s/d apart from longer names such as
                // /s/dossier.
                body = dav_response(host + "/s/d/", true);
            } else if (line.starts_with("PROPFIND /s/f.txt ")) {
                body = dav_response(host + "/s/f.txt", false);
            } else if (line.starts_with("PROPFIND")) {
                Server::send_raw(s, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                continue;
            } else {
                Server::send_raw(s, "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
                continue;
            }
            body = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">" + body + "</D:multistatus>";
            Server::send_raw(s, "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body);
        }
    });
    auto fs = backend(srv.port(), patient);
    auto listed = fs->list_dir("/s/dossier \xC3\xA9t\xC3\xA9");
    ASSERT_TRUE(listed.has_value()) << listed.error().text;
    std::vector<std::string> rows;
    for (const auto& e : *listed) rows.push_back(e.name + (e.is_dir ? "/" : ""));
    EXPECT_EQ(rows, (std::vector<std::string>{"sous dossier/", "a.txt"}));

    // create_dir and remove_dir mean a folder by nature and remove_tree is told by its flag, so
    // these calls ask nothing first. A rename is not told and sends a PROPFIND before its MOVE.
    ASSERT_TRUE(fs->create_dir("/s/new"));
    ASSERT_TRUE(fs->remove_dir("/s/old"));
    ASSERT_TRUE(fs->remove_tree("/s/tree", true));
    ASSERT_TRUE(fs->remove_tree("/s/leaf.txt", false));
    ASSERT_TRUE(fs->rename("/s/d", "/s/e"));
    ASSERT_TRUE(fs->rename("/s/f.txt", "/s/g.txt"));
    ASSERT_TRUE(fs->rename("/s/unknown", "/s/known"));
    std::vector<std::string> firsts;
    std::vector<std::string> destinations;
    for (const auto& l : srv.heard()) {
        // Among the lines heard here only request lines end in the protocol version. "Destination:
        // " is 13 characters long, so substr(13) leaves the URL.
        if (l.ends_with(" HTTP/1.1")) firsts.push_back(l);
        if (l.starts_with("Destination: ")) destinations.push_back(l.substr(13));
    }
    EXPECT_EQ(firsts, (std::vector<std::string>{
                          "PROPFIND /s/dossier%20%C3%A9t%C3%A9/ HTTP/1.1",
                          "MKCOL /s/new/ HTTP/1.1",
                          "DELETE /s/old/ HTTP/1.1",
                          "DELETE /s/tree/ HTTP/1.1",
                          "DELETE /s/leaf.txt HTTP/1.1",
                          "PROPFIND /s/d HTTP/1.1",
                          "MOVE /s/d/ HTTP/1.1",
                          "PROPFIND /s/f.txt HTTP/1.1",
                          "MOVE /s/f.txt HTTP/1.1",
                          "PROPFIND /s/unknown HTTP/1.1",
                          "MOVE /s/unknown HTTP/1.1",
                      }));
    // The target's slash follows the kind of the source: /s/d is a collection, so /s/e becomes
    // /s/e/, while the file and the path answered with 404 get none.
    EXPECT_EQ(destinations, (std::vector<std::string>{url(srv.port(), "/s/e/"), url(srv.port(), "/s/g.txt"),
                                                      url(srv.port(), "/s/known")}));
}

TEST_F(WebDavFake, AReplyThatIsNotHttpIsAClearError) {
    Server srv([](platform::TcpStream& s, Server& me) {
        if (request(s, me).empty()) return;
        // drain() keeps the connection open after this, so the error comes from the malformed
        // status line and not from a close.
        Server::send_raw(s, "220 this is not a web server\r\n\r\n");
        me.drain(s);
    });
    auto fs = backend(srv.port(), patient);
    auto r = fs->create_dir("/x");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().text.starts_with("error sending request for url (" + url(srv.port(), "/x/") + "): "))
        << r.error().text;
}

}  // namespace
}  // namespace tf
