// The remote connections' libraries as the Windows build ships them: libcurl on Windows'
// TLS and authentication for WebDAV, libssh on OpenSSL's libcrypto for SFTP, and pugixml reading a
// WebDAV reply.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <libssh/libssh.h>

#include <cstdio>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace {

// Global set-up comes before the handles and the matching clean-up comes last, after both the easy
// handle and the URL handle are released.
TEST(RemoteLibraries, CurlSpeaksHttpOnlyOverSchannel) {
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->version, "7.88.1");
    ASSERT_NE(info->ssl_version, nullptr);
    EXPECT_NE(std::string(info->ssl_version).find("Schannel"), std::string::npos) << info->ssl_version;
    EXPECT_TRUE(info->features & CURL_VERSION_SSL);
    EXPECT_TRUE(info->features & CURL_VERSION_SSPI);
    EXPECT_TRUE(info->features & CURL_VERSION_LIBZ);
    EXPECT_TRUE(info->features & CURL_VERSION_UNICODE);
    std::vector<std::string> protocols;
    // The library's protocol list ends with a null pointer. Comparing the whole vector checks
    // order as well as content, so one extra protocol built in fails the test.
    for (const char* const* p = info->protocols; *p; ++p) protocols.emplace_back(*p);
    EXPECT_EQ(protocols, (std::vector<std::string>{"http", "https"}));

    // No CA file or folder of its own: Schannel checks against the system's authorities.
    CURL* h = curl_easy_init();
    ASSERT_NE(h, nullptr);
    char* cainfo = nullptr;
    char* capath = nullptr;
    // Both calls hand back pointers that belong to the library, so they are not freed here.
    EXPECT_EQ(curl_easy_getinfo(h, CURLINFO_CAINFO, &cainfo), CURLE_OK);
    EXPECT_EQ(curl_easy_getinfo(h, CURLINFO_CAPATH, &capath), CURLE_OK);
    EXPECT_EQ(cainfo, nullptr) << cainfo;
    EXPECT_EQ(capath, nullptr) << capath;
    EXPECT_EQ(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"), CURLE_OK);
    // A protocol this build lacks is refused when the option is set, before any transfer.
    EXPECT_EQ(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp"), CURLE_UNSUPPORTED_PROTOCOL);
    curl_easy_cleanup(h);

    // A WebDAV address taken apart and its path encoded.
    CURLU* url = curl_url();
    ASSERT_NE(url, nullptr);
    ASSERT_EQ(curl_url_set(url, CURLUPART_URL, "https://dav.example:8443/files/", 0), CURLUE_OK);
    // Setting the path after the whole URL replaces only "/files/" and keeps scheme, host and
    // port. Encoding works byte by byte: é is C3 A9 in UTF-8 and becomes %c3%a9, the space becomes
    // %20, and the slashes stay.
    ASSERT_EQ(curl_url_set(url, CURLUPART_PATH, "/files/Résumé 2026.txt", CURLU_URLENCODE), CURLUE_OK);
    char* full = nullptr;
    ASSERT_EQ(curl_url_get(url, CURLUPART_URL, &full, 0), CURLUE_OK);
    EXPECT_STREQ(full, "https://dav.example:8443/files/R%c3%a9sum%c3%a9%202026.txt");
    curl_free(full);
    curl_url_cleanup(url);
    curl_global_cleanup();
}

TEST(RemoteLibraries, LibsshReadsAHostKeyOnLibcrypto) {
    ASSERT_EQ(ssh_init(), SSH_OK);
    // ssh_version gives null when the library is older than the version asked for, so this also
    // sets 0.10.0 as a minimum.
    const char* version = ssh_version(SSH_VERSION_INT(0, 10, 0));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version).rfind("0.10.6", 0), 0u) << version;
    EXPECT_NE(std::string(version).find("/openssl/zlib"), std::string::npos) << version;

    // An Ed25519 key and its SHA-256 fingerprint as ssh-keygen -l gives it.
    ssh_key key = nullptr;
    // Only the base64 body goes in; the key type is passed separately.
    ASSERT_EQ(ssh_pki_import_pubkey_base64("AAAAC3NzaC1lZDI1NTE5AAAAIAVprDwzu7WltO37LkuTy124jAjBpd+Al/1llMYC+CzU",
                                           SSH_KEYTYPE_ED25519, &key),
              SSH_OK);
    unsigned char* hash = nullptr;
    size_t len = 0;
    // The library allocates the hash, so it goes back through ssh_clean_pubkey_hash below.
    ASSERT_EQ(ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &len), 0);
    std::string hex;
    for (size_t i = 0; i < len; ++i) {
        // Two digits and the terminating zero. The padding matters: the byte 2 must give "02", or
        // the text would come out short.
        char b[3];
        std::snprintf(b, sizeof b, "%02x", hash[i]);
        hex += b;
    }
    EXPECT_EQ(hex, "5655b3448a5d4ae74a5e898fd663ecaa9097e8348f0233cc584c59464bba0bf8");
    ssh_clean_pubkey_hash(&hash);
    ssh_key_free(key);

    // A session takes its options; a malformed key is refused, not read.
    ssh_session session = ssh_new();
    ASSERT_NE(session, nullptr);
    // This only stores the host name; no connection is made.
    EXPECT_EQ(ssh_options_set(session, SSH_OPTIONS_HOST, "127.0.0.1"), SSH_OK);
    ssh_free(session);
    ssh_key bad = nullptr;
    // The text is the beginning of the key above, cut off before its end.
    EXPECT_NE(ssh_pki_import_pubkey_base64("AAAAC3NzaC1lZDI1NTE5AAAA", SSH_KEYTYPE_ED25519, &bad), SSH_OK);
    EXPECT_EQ(ssh_finalize(), 0);
}

TEST(RemoteLibraries, PugixmlReadsAWebdavMultistatus) {
    const char* reply = R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:">
  <D:response><D:href>/files/</D:href><D:propstat><D:prop>
    <D:resourcetype><D:collection/></D:resourcetype></D:prop>
    <D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
  <D:response><D:href>/files/R%C3%A9sum%C3%A9.txt</D:href><D:propstat><D:prop>
    <D:getcontentlength>1234</D:getcontentlength><D:resourcetype/></D:prop>
    <D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
</D:multistatus>)";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(reply));
    // pugixml does not resolve namespaces. local-name() finds the elements under any prefix, while
    // the child() calls below match the literal "D:" of this reply.
    const pugi::xpath_node_set responses =
        doc.select_nodes("/*[local-name()='multistatus']/*[local-name()='response']");
    ASSERT_EQ(responses.size(), 2u);
    const pugi::xml_node second = responses[1].node();
    // The href stays percent-encoded, since the parser decodes only XML escapes.
    EXPECT_STREQ(second.child("D:href").text().get(), "/files/R%C3%A9sum%C3%A9.txt");
    EXPECT_EQ(second.child("D:propstat").child("D:prop").child("D:getcontentlength").text().as_llong(), 1234);
    // child() on a missing node returns an empty node, so the chain needs no checks between steps.
    // An element without content, like this one, still counts as present.
    EXPECT_FALSE(
        responses[0].node().child("D:propstat").child("D:prop").child("D:resourcetype").child("D:collection").empty());

    pugi::xml_document broken;
    // Elements left open make the parse result convert to false.
    EXPECT_FALSE(broken.load_string("<D:multistatus xmlns:D=\"DAV:\"><D:response>"));
}

}  // namespace
