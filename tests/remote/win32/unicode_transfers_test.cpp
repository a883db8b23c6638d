// Uploads and downloads of a folder of accented, CJK and astral names on Windows, through
// the jobs and each protocol's real server (sshd, pyftpdlib, Apache with mod_dav, started by
// the server host on the Linux side, whose folders this program sees on drive Z:): the
// names reach the server as their UTF-8 text, come back as the same UTF-16 names, every byte
// arrives, and the side file of a verified download names its file in UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "remote/known_hosts.h"
#include "remote/remote_connect.h"
#include "remote/remote_jobs.h"
#include "remote/sftp_backend.h"
#include "support/files.h"
#include "support/ftp_servers.h"
#include "support/sshd_server.h"
#include "support/temp_dir.h"
#include "support/transfer_support.h"
#include "support/webdav_servers.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
namespace msg = zembops::msg;
using zembops::JobHandle;
using zembops::JobMessage;

// A server of one protocol: where its files are on disk and the remote path of that folder.
struct Hosted {
    RemoteLocation location;
    fs::path files;
    std::string remote_files;
    std::shared_ptr<void> keep;  // the running server
};

// The known-hosts file of the SFTP cases, holding the test server's key.
test::TempDir& here() {
    static test::TempDir dir;
    return dir;
}
fs::path known_hosts() { return here().path() / "known_hosts"; }

Hosted& hosted(const std::string& protocol) {
    static std::map<std::string, Hosted> servers;
    auto it = servers.find(protocol);
    if (it != servers.end()) return it->second;
    Hosted h;
    if (protocol == "sftp") {
        std::shared_ptr<test::SshdServer> s = test::SshdServer::start();
        test::write_file(known_hosts(),
                         known_hosts_pattern("127.0.0.1", s->port) + " " + s->host_key.public_line() + "\n");
        h = Hosted{s->location, s->files, s->remote_files, s};
    } else if (protocol == "ftp") {
        std::shared_ptr<test::FtpServer> s = test::start_pyftpdlib(here().path());
        h = Hosted{s->location, s->files, s->remote_root == "/" ? "" : s->remote_root, s};
    } else {
        std::shared_ptr<test::WebDavServer> s = test::start_apache_dav(here().path());
        h = Hosted{s->location, s->files, s->remote_root, s};
    }
    return servers.emplace(protocol, std::move(h)).first->second;
}

std::vector<JobMessage> drain(JobHandle& h) {
    std::vector<JobMessage> out;
    JobMessage m;
    while (h.messages.recv_for(m, std::chrono::seconds(120)) == RecvStatus::Value) out.push_back(m);
    return out;
}

// Every message of a job that ended well: no item error, Finished with `files` done.
void expect_clean_finish(const std::vector<JobMessage>& messages, std::uint64_t files) {
    ASSERT_FALSE(messages.empty());
    for (const JobMessage& m : messages)
        if (const auto* e = std::get_if<msg::ItemError>(&m)) ADD_FAILURE() << path_utf8(e->path) << ": " << e->error;
    const auto* done = std::get_if<msg::Finished>(&messages.back());
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->files_done, files);
    EXPECT_EQ(done->error_count, 0u);
}

// The names in a local folder as the system lists them (FindFirstFileW), in UTF-8.
std::set<std::string> listed_names(const fs::path& folder) {
    std::set<std::string> out;
    WIN32_FIND_DATAW data{};
    HANDLE h = ::FindFirstFileW((folder.wstring() + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") out.insert(utf16_to_utf8(std::wstring_view(name)));
    } while (::FindNextFileW(h, &data));
    ::FindClose(h);
    return out;
}

const std::string kFolder = "Dossier \xC3\xA9t\xC3\xA9 \xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9";  // Dossier été 文件夹
const std::string kSub = "sous-dossier \xE5\xAD\x90";                                          // sous-dossier 子
// café crème.txt, 日本語のファイル.bin, 한국어 노트.txt, 𝄞 clef.txt
const std::vector<std::string> kFiles = {
    "caf\xC3\xA9 cr\xC3\xA8me.txt",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.bin",
    "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\x85\xB8\xED\x8A\xB8.txt",
    "\xF0\x9D\x84\x9E clef.txt",
};

class UnicodeTransfers : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        server_ = &hosted(GetParam());
        const fs::path known = known_hosts();
        set_remote_connector_for_tests(
            [known](const RemoteLocation& l, const HostKeyCallback& cb) -> Result<std::unique_ptr<RemoteFs>> {
                if (l.protocol == RemoteProtocol::Sftp) return sftp_connect(l, {}, SftpConnectOptions{known});
                return remote_connect_by_protocol(l, cb);
            });
        // A folder of this case's own on the server, made by the server itself.
        top_ = "unicode-" + GetParam();
        auto fs = remote_connect_any(server_->location);
        ASSERT_TRUE(fs.has_value()) << fs.error().text;
        ASSERT_TRUE((*fs)->create_dir(remote(top_)).has_value());
    }
    void TearDown() override { set_remote_connector_for_tests({}); }

    std::string remote(const std::string& below) const { return server_->remote_files + "/" + below; }
    // A file's bytes: line ends of every kind first, then bytes of the file's own.
    static std::string bytes_for(std::size_t i) { return test::bytes_of(30'000 + 7 * i, static_cast<unsigned>(i)); }

    Hosted* server_ = nullptr;
    std::string top_;
    test::TempDir tmp_;
};

TEST_P(UnicodeTransfers, AFolderOfAccentedAndCjkNamesGoesUpAndComesBackWhole) {
    // The local tree: the folder, its files and a subfolder with the first file again.
    const fs::path source = tmp_ / "up" / path_from_utf8(kFolder);
    for (std::size_t i = 0; i < kFiles.size(); ++i) test::write_file(source / path_from_utf8(kFiles[i]), bytes_for(i));
    test::write_file(source / path_from_utf8(kSub) / path_from_utf8(kFiles[0]), "sub");
    EXPECT_EQ(listed_names(source).count(kFiles[3]), 1u) << "the astral name is one UTF-16 name here";

    JobHandle up = spawn_upload_job(server_->location, {source}, remote(top_))();
    expect_clean_finish(drain(up), kFiles.size() + 1);

    // On the server's disk the names are their UTF-8 text.
    const fs::path on_server = server_->files / path_from_utf8(top_) / path_from_utf8(kFolder);
    std::set<std::string> expected(kFiles.begin(), kFiles.end());
    expected.insert(kSub);
    EXPECT_EQ(listed_names(on_server), expected);
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        SCOPED_TRACE(kFiles[i]);
        EXPECT_EQ(test::read_file(on_server / path_from_utf8(kFiles[i])), bytes_for(i));
    }
    EXPECT_EQ(test::read_file(on_server / path_from_utf8(kSub) / path_from_utf8(kFiles[0])), "sub");
    // And the server lists them so.
    auto fs = remote_connect_any(server_->location);
    ASSERT_TRUE(fs.has_value()) << fs.error().text;
    auto listed = (*fs)->list_dir(remote(top_ + "/" + kFolder));
    ASSERT_TRUE(listed.has_value()) << listed.error().text;
    std::set<std::string> remote_names;
    for (const RemoteEntry& e : *listed) remote_names.insert(e.name);
    EXPECT_EQ(remote_names, expected);

    // Down again into another folder, verified (the server publishes no side files).
    const fs::path destination = tmp_ / "down";
    JobHandle down =
        spawn_download_job(server_->location, {RemoteSourceItem{remote(top_ + "/" + kFolder), kFolder, 0, true}},
                           destination, /*verify=*/true)();
    expect_clean_finish(drain(down), kFiles.size() + 1);
    const fs::path back = destination / path_from_utf8(kFolder);
    std::set<std::string> with_sides = expected;
    for (const std::string& f : kFiles) with_sides.insert(f + ".sha256");
    EXPECT_EQ(listed_names(back), with_sides);
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        SCOPED_TRACE(kFiles[i]);
        EXPECT_EQ(test::read_file(back / path_from_utf8(kFiles[i])), bytes_for(i));
        const std::string side = test::read_file(back / path_from_utf8(kFiles[i] + ".sha256"));
        EXPECT_TRUE(side.ends_with("  " + kFiles[i] + "\n")) << side;
    }
    EXPECT_EQ(test::read_file(back / path_from_utf8(kSub) / path_from_utf8(kFiles[0])), "sub");
}

INSTANTIATE_TEST_SUITE_P(Servers, UnicodeTransfers, ::testing::Values("sftp", "ftp", "webdav"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tf
