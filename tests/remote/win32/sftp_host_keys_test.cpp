// SFTP host keys on Windows (libssh and the known-hosts digests on libcrypto):
// the known-hosts file lives in the configuration folder under the roaming application
// data, and a server whose key the file does not vouch for is refused before the password
// goes out, unless the user accepts the key, which is then remembered and trusted.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "remote/known_hosts.h"
#include "remote/sftp_backend.h"
#include "remote/sftp_servers_fixture.h"
#include "support/files.h"
#include "support/language_guard.h"
#include "support/sshd_server.h"
#include "support/temp_dir.h"
#include "util/base64.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

fs::path roaming_app_data() {
    PWSTR text = nullptr;
    EXPECT_EQ(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &text), S_OK);
    fs::path out = text ? fs::path(text) : fs::path();
    ::CoTaskMemFree(text);
    return out;
}

TEST(SftpHostKeysWin32, TheKnownHostsFileIsInTheConfigurationFolderUnderTheRoamingData) {
    const fs::path folder = roaming_app_data() / "TarnwickFiler" / "TarnwickFiler" / "config";
    EXPECT_EQ(known_hosts_file_path(), folder / "known_hosts");
    // The folder is made by the lookup (the file only when a key is accepted).
    auto info = platform::stat_info(folder);
    ASSERT_TRUE(info.has_value()) << info.error().text;
    EXPECT_EQ(info->type, platform::FileType::Directory);
}

using test::Asker;

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(SftpHostKeysWin32, AnUnvouchedKeyIsRefusedBeforeThePasswordUnlessAcceptedThenTrusted) {
    test::LanguageGuard english(1);
    auto server = test::SshdServer::start();
    test::TempDir dir;
    const fs::path known = dir / "known_hosts";
    const SftpConnectOptions options{known, std::chrono::milliseconds{15'000}};
    // Another key of the server's type is on record for it: a changed key.
    const auto old = test::generate_ssh_key(dir.path(), "old");
    const std::string pattern = known_hosts_pattern("127.0.0.1", server->port);
    const std::string recorded = "# kept\n" + pattern + " " + old.public_line() + "\n";
    test::write_file(known, recorded);

    auto unasked = sftp_connect(server->location, {}, options);
    ASSERT_FALSE(unasked.has_value());
    EXPECT_EQ(unasked.error().text, "The server's host key was refused");
    Asker refusing;
    refusing.refuse = true;
    auto refused = sftp_connect(server->location, refusing.callback(), options);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, "The server's host key was refused");
    ASSERT_EQ(refusing.asked.size(), 1u);
    const auto* changed = std::get_if<HostKeyChanged>(&refusing.asked[0]);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->key_type, "ssh-ed25519");
    EXPECT_EQ(changed->known_fingerprint, host_key_fingerprint(SshPublicKey{*base64_decode(old.base64)}));
    EXPECT_EQ(changed->received_fingerprint,
              host_key_fingerprint(SshPublicKey{*base64_decode(server->host_key.base64)}));
    EXPECT_EQ(test::read_file(known), recorded);
    // No password was offered to the server whose key was refused.
    EXPECT_EQ(count_of(server->log(), "password for " + server->location.username), 0u) << server->log();

    Asker accepting;
    auto accepted = sftp_connect(server->location, accepting.callback(), options);
    ASSERT_TRUE(accepted.has_value()) << accepted.error().text;
    EXPECT_EQ(accepting.asked.size(), 1u);
    EXPECT_EQ(test::read_file(known), "# kept\n" + pattern + " " + server->host_key.public_line() + "\n");
    EXPECT_TRUE((*accepted)->list_dir(server->remote_files).has_value());

    auto trusted = sftp_connect(server->location, {}, options);
    ASSERT_TRUE(trusted.has_value()) << trusted.error().text;
    EXPECT_TRUE((*trusted)->list_dir(server->remote_files).has_value());
}

}  // namespace
}  // namespace tf
