// The SFTP connection cases about Linux facilities, against the OpenSSH servers of the
// portable cases: a listing of entries whose times are set with utime(2) and a symbolic
// link, the descriptors and threads of /proc/self, and the connection form's worker, whose
// known-hosts file follows XDG_CONFIG_HOME.
#include <stdlib.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sftp_servers_fixture.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_all;
using test::server;
using test::SftpServers;

TEST_F(SftpServers, ListingGivesNamesTypesSizesAndTimes) {
    auto& s = server();
    const fs::path top = s.files / "listing";
    fs::remove_all(top);
    fs::create_directories(top / "empty");
    fs::create_directories(top / "full" / "sub");
    test::write_file(top / "full" / "file.txt", "12345");
    test::write_file(top / "full" / ".hidden", "");
    test::write_file(top / "full" / "...", "abc");
    fs::create_directory_symlink("sub", top / "full" / "link");
    fs::permissions(top / "full" / "file.txt", fs::perms(0644));
    const auto set_mtime = [](const fs::path& p, time_t t) {
        utimbuf times{t, t};
        ASSERT_EQ(::utime(p.c_str(), &times), 0);
    };
    set_mtime(top / "full" / "file.txt", 0);
    set_mtime(top / "full" / "sub", 1'700'000'000);

    auto fs_ = trusted(s);
    ASSERT_TRUE(fs_);
    auto empty = fs_->list_dir((top / "empty").string());
    ASSERT_TRUE(empty.has_value()) << empty.error().text;
    EXPECT_TRUE(empty->empty());

    auto full = fs_->list_dir((top / "full").string());
    ASSERT_TRUE(full.has_value()) << full.error().text;
    std::map<std::string, RemoteEntry> by_name;
    for (const auto& e : *full) by_name[e.name] = e;
    ASSERT_EQ(by_name.size(), 5u);
    ASSERT_EQ(full->size(), 5u);
    EXPECT_TRUE(by_name["sub"].is_dir);
    EXPECT_EQ(by_name["sub"].modified, FileTime{133'444'736'000'000'000});
    EXPECT_FALSE(by_name["file.txt"].is_dir);
    EXPECT_EQ(by_name["file.txt"].size, 5u);
    EXPECT_EQ(by_name["file.txt"].modified, FileTime{116'444'736'000'000'000});
    EXPECT_FALSE(by_name["link"].is_dir);  // a link to a folder is not a folder
    EXPECT_TRUE(by_name.contains(".hidden"));
    EXPECT_EQ(by_name["..."].size, 3u);

    for (const fs::path missing : {top / "absent", top / "full" / "file.txt"}) {
        auto r = fs_->list_dir(missing.string());
        ASSERT_FALSE(r.has_value());
        EXPECT_NE(r.error().text, "");
    }
    auto absent = fs_->list_dir((top / "absent").string());
    ASSERT_FALSE(absent.has_value());
    EXPECT_TRUE(absent.error().text.starts_with("No such file: ")) << absent.error().text;
    // The connection stays usable after a failed call.
    EXPECT_TRUE(fs_->list_dir((top / "full").string()).has_value());
}

// Counts of this process's open descriptors and threads.
std::size_t entries_in(const fs::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST_F(SftpServers, FailedConnectsLeaveNoConnectionAndNoThreadBehind) {
    auto& s = server();
    // A first connect sets up what the process keeps for good (the SSH library's own state).
    test::write_file(known_, entry(s));
    ASSERT_TRUE(connect(s).has_value());
    const std::size_t fds = entries_in("/proc/self/fd");
    const std::size_t threads = entries_in("/proc/self/task");
    RemoteLocation wrong = s.location;
    wrong.password += "x";
    for (int round = 0; round < 3; ++round) {
        fs::remove(known_);
        EXPECT_FALSE(connect(s).has_value());  // key refused, no callback
        test::write_file(known_, entry(s));
        EXPECT_FALSE(sftp_connect(wrong, {}, options()).has_value());  // login refused
    }
    EXPECT_EQ(entries_in("/proc/self/fd"), fds);
    EXPECT_EQ(entries_in("/proc/self/task"), threads);
}

// The connection form's worker with the form's host-key callable, the question and its
// answer crossing the channels as they do between the worker and the GUI thread. The
// known-hosts file is the configuration folder's (XDG_CONFIG_HOME points into the test's
// folder).
class SftpFormWorker : public SftpServers {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            ::setenv(name, (dir_ / name).c_str(), 1);
        }
    }
    void TearDown() override {
        for (const auto& [name, v] : saved_) {
            if (v) ::setenv(name.c_str(), v->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    fs::path config_known_hosts() const {
        return dir_ / "XDG_CONFIG_HOME" / "TarnwickFiler" / "TarnwickFiler" / "config" / "known_hosts";
    }
    // Runs the worker on a thread of its own; the answer to the question is given by
    // `answer` (true refuses, nullopt drops the reply channel as a closed form does).
    ConnectEvent run(std::optional<bool> answer) {
        auto [event_tx, event_rx] = make_channel<ConnectEvent>();
        auto [reply_tx, reply_rx] = make_channel<bool>();
        HostKeyCallback callback = host_key_prompt_callback(event_tx, std::move(reply_rx));
        std::thread worker(remote_connect_thread, event_tx, server().location, std::move(callback));
        event_tx = Sender<ConnectEvent>();
        ConnectEvent first;
        EXPECT_EQ(event_rx.recv_for(first, 60s), RecvStatus::Value);
        EXPECT_TRUE(std::holds_alternative<connect_event::HostKeyQuestion>(first));
        if (answer) reply_tx.send(*answer);
        else reply_tx = Sender<bool>();
        ConnectEvent last;
        EXPECT_EQ(event_rx.recv_for(last, 60s), RecvStatus::Value);
        worker.join();
        return last;
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SftpFormWorker, AnsweredQuestionConnectsAndRemembersTheKey) {
    ConnectEvent last = run(false);
    auto* connected = std::get_if<connect_event::Connected>(&last);
    ASSERT_NE(connected, nullptr);
    EXPECT_TRUE(connected->backend->list_dir(server().remote_files).has_value());
    EXPECT_EQ(read_all(config_known_hosts()), entry(server()));
}

TEST_F(SftpFormWorker, RefusedOrDroppedQuestionFailsAndWritesNothing) {
    for (std::optional<bool> answer : {std::optional<bool>(true), std::optional<bool>()}) {
        SCOPED_TRACE(answer ? "refused" : "form dropped");
        ConnectEvent last = run(answer);
        EXPECT_TRUE(std::holds_alternative<connect_event::Failed>(last));
        EXPECT_FALSE(fs::exists(config_known_hosts()));
    }
}

}  // namespace
}  // namespace tf
