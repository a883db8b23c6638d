// The SFTP connection, its host-key check and its listing against OpenSSH servers that
// the fixture starts on 127.0.0.1 and ::1.
#include <signal.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "remote/connect_form.h"
#include "remote/known_hosts.h"
#include "remote/libssh_loader.h"
#include "remote/sftp_backend.h"
#include "support/files.h"
#include "support/language_guard.h"
#include "support/library_file_guard.h"
#include "support/process.h"
#include "support/sshd_server.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One server per configuration, started once for the program.
test::SshdServer& server(const std::string& name = "password") {
    static std::map<std::string, std::unique_ptr<test::SshdServer>> servers;
    auto& s = servers[name];
    if (!s) {
        test::SshdOptions o;
        if (name == "publickey") o.authentication_methods = "publickey";
        if (name == "partial") o.authentication_methods = "password,publickey";
        if (name == "no-sftp") o.sftp_subsystem = false;
        s = test::SshdServer::start(o);
    }
    return *s;
}

std::string read_all(const fs::path& p) { return test::read_file(p.string()); }

// "SHA256:…" as ssh-keygen prints it for a public key file.
std::string keygen_fingerprint(const fs::path& pub, const fs::path& work) {
    test::ChildOptions o;
    o.argv = {"/usr/bin/ssh-keygen", "-l", "-f", pub.string()};
    o.stdout_file = (work / "fp.out").string();
    test::Child c(o);
    EXPECT_EQ(c.wait_for(60s), 0);
    const std::string out = read_all(work / "fp.out");
    const auto start = out.find("SHA256:");
    return out.substr(start, out.find(' ', start) - start);
}

// Records every question and gives the same answer to each.
struct Asker {
    bool refuse = false;
    std::vector<HostKeyPrompt> asked;
    HostKeyCallback callback() {
        return [this](const HostKeyPrompt& p) {
            asked.push_back(p);
            return refuse;
        };
    }
};

class SftpServers : public ::testing::Test {
protected:
    test::TempDir dir_;
    fs::path known_ = dir_ / "known_hosts";
    SftpConnectOptions options() const { return SftpConnectOptions{known_, std::chrono::milliseconds{15'000}}; }
    std::string entry(const test::SshdServer& s, const std::string& host = "127.0.0.1") const {
        return known_hosts_pattern(host, s.port) + " " + s.host_key.public_line() + "\n";
    }
    Result<std::unique_ptr<RemoteFs>> connect(const test::SshdServer& s, HostKeyCallback cb = {}) {
        return sftp_connect(s.location, std::move(cb), options());
    }
    std::unique_ptr<RemoteFs> trusted(const test::SshdServer& s) {
        test::write_file(known_, entry(s));
        auto c = connect(s);
        EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().text);
        return c ? std::move(*c) : nullptr;
    }
};

TEST_F(SftpServers, NewKeyIsAskedRememberedAndThenTrustedSilently) {
    auto& s = server();
    Asker asker;
    auto first = connect(s, asker.callback());
    ASSERT_TRUE(first.has_value()) << first.error().text;
    ASSERT_EQ(asker.asked.size(), 1u);
    const auto* asked = std::get_if<HostKeyNew>(&asker.asked[0]);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->key_type, "ssh-ed25519");
    EXPECT_EQ(asked->fingerprint, keygen_fingerprint(s.host_key.private_key.string() + ".pub", dir_.path()));
    // A missing file becomes exactly the new entry.
    EXPECT_EQ(read_all(known_), "[127.0.0.1]:" + std::to_string(s.port) + " " + s.host_key.public_line() + "\n");

    Asker again;
    auto second = connect(s, again.callback());
    ASSERT_TRUE(second.has_value()) << second.error().text;
    EXPECT_TRUE(again.asked.empty());
    EXPECT_TRUE((*second)->list_dir(s.files.string()).has_value());
}

TEST_F(SftpServers, ChangedKeyShowsBothFingerprintsAndIsReplacedWhenAccepted) {
    auto& s = server();
    const auto old = test::generate_ssh_key(dir_.path(), "old");
    const std::string comment = "# kept\n";
    test::write_file(known_, comment + known_hosts_pattern("127.0.0.1", s.port) + " " + old.public_line() + "\n");
    Asker asker;
    auto c = connect(s, asker.callback());
    ASSERT_TRUE(c.has_value()) << c.error().text;
    ASSERT_EQ(asker.asked.size(), 1u);
    const auto* changed = std::get_if<HostKeyChanged>(&asker.asked[0]);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->key_type, "ssh-ed25519");
    EXPECT_EQ(changed->known_fingerprint, keygen_fingerprint(old.private_key.string() + ".pub", dir_.path()));
    EXPECT_EQ(changed->received_fingerprint, keygen_fingerprint(s.host_key.private_key.string() + ".pub", dir_.path()));
    EXPECT_EQ(read_all(known_), comment + entry(s));
}

TEST_F(SftpServers, RefusedOrUnaskedKeysFailTheConnectAndWriteNothing) {
    auto& s = server();
    const auto old = test::generate_ssh_key(dir_.path(), "old");
    const std::string seeded = known_hosts_pattern("127.0.0.1", s.port) + " " + old.public_line() + "\n";
    struct Case {
        const char* name;
        bool seeded;    // a different key of the type is recorded
        bool callback;  // a question can be asked
    };
    for (const Case& k : {Case{"new, reject", false, true}, Case{"changed, abort", true, true},
                          Case{"new, no callback", false, false}, Case{"changed, no callback", true, false}}) {
        SCOPED_TRACE(k.name);
        fs::remove(known_);
        if (k.seeded) test::write_file(known_, seeded);
        Asker asker;
        asker.refuse = true;
        auto c = connect(s, k.callback ? asker.callback() : HostKeyCallback{});
        ASSERT_FALSE(c.has_value());
        EXPECT_FALSE(c.error().text.empty());
        EXPECT_EQ(asker.asked.size(), k.callback ? 1u : 0u);
        if (k.seeded) EXPECT_EQ(read_all(known_), seeded);
        else EXPECT_FALSE(fs::exists(known_));
    }
}

TEST_F(SftpServers, RefusedLoginsGiveTheLoginTextByLanguage) {
    struct Case {
        const char* server;
        bool wrong_password;
    };
    for (const Case& k : {Case{"password", true}, Case{"publickey", false}, Case{"partial", false}}) {
        SCOPED_TRACE(k.server);
        auto& s = server(k.server);
        test::write_file(known_, entry(s));
        RemoteLocation where = s.location;
        if (k.wrong_password) where.password += "x";
        for (std::uint8_t lang : {std::uint8_t{1}, std::uint8_t{0}}) {
            test::LanguageGuard guard(lang);
            auto c = sftp_connect(where, {}, options());
            ASSERT_FALSE(c.has_value());
            EXPECT_EQ(c.error().text, lang == 1 ? "Authentication refused" : "Authentification refusee");
        }
    }
}

TEST_F(SftpServers, WithoutItsLibraryTheConnectGivesTheLoadErrorAndNoCrash) {
    auto& s = server();
    test::write_file(known_, entry(s));
    const struct {
        std::uint8_t language;
        std::string starts;
    } cases[] = {{1, "Cannot load libtf-absent-ssh.so.4: "}, {0, "Impossible de charger libtf-absent-ssh.so.4 : "}};
    for (const auto& c : cases) {
        test::LanguageGuard lang(c.language);
        test::LibraryFileGuard missing(libssh_library(), "libtf-absent-ssh.so.4");
        auto connected = connect(s);
        ASSERT_FALSE(connected.has_value());
        EXPECT_TRUE(connected.error().text.starts_with(c.starts)) << connected.error().text;
        EXPECT_FALSE(libssh_library().status().has_value());
    }
    EXPECT_TRUE(libssh_library().status().has_value());
    EXPECT_TRUE(connect(s).has_value()) << "the library itself is used again";
}

TEST_F(SftpServers, AcceptedKeyStaysWhenTheLoginThenFails) {
    auto& s = server();
    RemoteLocation where = s.location;
    where.password += "x";
    Asker asker;
    auto c = sftp_connect(where, asker.callback(), options());
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(read_all(known_), entry(s));
}

TEST_F(SftpServers, ServerWithoutTheSftpSubsystemFailsWithTheClientText) {
    auto& s = server("no-sftp");
    test::write_file(known_, entry(s));
    auto c = connect(s);
    ASSERT_FALSE(c.has_value());
    EXPECT_FALSE(c.error().text.empty());
    EXPECT_NE(c.error().text, "Authentication refused");
    EXPECT_NE(c.error().text, "Authentification refusee");
}

TEST_F(SftpServers, Ipv6HostsConnectBareAndBracketed) {
    auto& s = server();
    for (const std::string host : {"::1", "[::1]"}) {
        SCOPED_TRACE(host);
        RemoteLocation where = s.location;
        where.host = host;
        Asker asker;
        auto c = sftp_connect(where, asker.callback(), options());
        ASSERT_TRUE(c.has_value()) << c.error().text;
        EXPECT_EQ(asker.asked.size(), 1u);
        EXPECT_TRUE((*c)->list_dir(s.files.string()).has_value());
    }
    EXPECT_EQ(read_all(known_), entry(s, "::1") + entry(s, "[::1]"));
}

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

TEST_F(SftpServers, AStoppedServerFailsTheCallWithinTheReplyLimit) {
    // A server of its own: its sessions are stopped.
    auto s = test::SshdServer::start();
    auto fs_ = trusted(*s);
    ASSERT_TRUE(fs_);
    ASSERT_TRUE(fs_->list_dir(s->files.string()).has_value());
    ASSERT_FALSE(s->session_pids().empty());
    s->signal_sessions(SIGSTOP);
    test::LanguageGuard guard(1);
    const auto started = std::chrono::steady_clock::now();
    auto r = fs_->list_dir(s->files.string());
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, "No reply from the server within 10 seconds");
    EXPECT_LT(took, 60s);  // bounded, not a measure of speed
    // Later calls fail too, and the backend lets go of the dead connection.
    EXPECT_FALSE(fs_->list_dir(s->files.string()).has_value());
    fs_.reset();
    s->signal_sessions(SIGCONT);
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
    EXPECT_TRUE(connected->backend->list_dir(server().files.string()).has_value());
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
