// WebDAV over the system's TLS stack (Schannel with the system's trusted authorities): the
// server's certificate and the host name are verified, a private authority is trusted only
// when given, and plain HTTP goes out only where the location allows it. The server is
// Apache with mod_dav, started by the server host, with a certificate of a test authority
// for 127.0.0.1 and localhost. An authority given in a file is checked by the HTTP client
// itself, against the certificate's DNS names: the cases name the server localhost.
#include <gtest/gtest.h>

#include <string>

#include "remote/webdav_backend.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/transfer_support.h"
#include "support/webdav_servers.h"

namespace tf {
namespace {

test::WebDavServer& apache() {
    static test::TempDir work;
    static std::unique_ptr<test::WebDavServer> s = test::start_apache_dav(work.path());
    return *s;
}

RemoteLocation over_tls(const std::string& host) {
    RemoteLocation tls = apache().location;
    tls.host = host;
    tls.insecure_http = false;
    tls.port = apache().tls_port;
    return tls;
}

WebDavOptions trusting_the_test_authority() {
    WebDavOptions o;
    o.extra_ca_file = apache().ca_file;
    return o;
}

// A location's listing and a file there and back, over TLS.
void expect_usable(const RemoteLocation& where, const WebDavOptions& options) {
    auto fs = webdav_connect(where, options);
    ASSERT_TRUE(fs.has_value()) << fs.error().text;
    test::TempDir here;
    const std::string data = test::bytes_of(100'000, 9);
    test::write_file(here / "up.bin", data);
    test::Control c;
    auto progress = std::make_shared<ProgressCounter>(0);
    const std::string remote = "/dav/tls-" + where.host + ".bin";
    TransferOutcome up = (*fs)->upload(here / "up.bin", remote, progress, c.shared);
    ASSERT_EQ(up.kind, TransferOutcome::Kind::Completed) << up.error;
    TransferOutcome down = (*fs)->download(remote, here / "down.bin", progress, c.shared);
    ASSERT_EQ(down.kind, TransferOutcome::Kind::Completed) << down.error;
    EXPECT_EQ(test::read_file(here / "down.bin"), data);
}

TEST(WebDavTlsWin32, AGivenAuthorityIsTrustedForTheNameInTheCertificate) {
    expect_usable(over_tls("localhost"), trusting_the_test_authority());
}

TEST(WebDavTlsWin32, PlainHttpGoesOutOnlyWhereTheLocationAllowsIt) {
    RemoteLocation plain = apache().location;  // the server's plain-HTTP port
    ASSERT_TRUE(plain.insecure_http);
    auto allowed = webdav_connect(plain);
    ASSERT_TRUE(allowed.has_value()) << allowed.error().text;
    // The same port without the location's leave: the client speaks TLS there, and the
    // plain server's answer is no TLS handshake.
    plain.insecure_http = false;
    auto refused = webdav_connect(plain, trusting_the_test_authority());
    ASSERT_FALSE(refused.has_value());
    const std::string url = "https://127.0.0.1:" + std::to_string(plain.port) + "/dav/";
    EXPECT_TRUE(refused.error().text.starts_with("error sending request for url (" + url + "): "))
        << refused.error().text;
}

// Windows only: under Wine, Schannel takes a certificate of an authority the system does not
// trust (CertGetCertificateChain's verdict is not enforced), so this connect succeeds there.
TEST(WebDavTlsWin32, WindowsOnly_ACertificateOfAnAuthorityTheSystemDoesNotTrustIsRefused) {
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        auto refused = webdav_connect(over_tls(host));
        ASSERT_FALSE(refused.has_value());
        const std::string url = "https://" + host + ":" + std::to_string(apache().tls_port) + "/dav/";
        EXPECT_TRUE(refused.error().text.starts_with("error sending request for url (" + url + "): "))
            << refused.error().text;
    }
}

}  // namespace
}  // namespace tf
