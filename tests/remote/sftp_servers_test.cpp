// The SFTP connection, its host-key check and its listing against OpenSSH servers that
// the fixture starts on 127.0.0.1 and ::1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "remote/libssh_loader.h"
#include "sftp_servers_fixture.h"
#include "support/language_guard.h"
#include "support/library_file_guard.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Asker;
using test::keygen_fingerprint;
using test::read_all;
using test::server;
using test::SftpServers;

// The fixture's folder starts without a known-hosts file, so the first connect must ask. Asker
// answers false by default, which accepts the key, and the second connect then relies on the entry
// the first one wrote.
TEST_F(SftpServers, NewKeyIsAskedRememberedAndThenTrustedSilently) {
    auto& s = server();
    Asker asker;
    auto first = connect(s, asker.callback());
    ASSERT_TRUE(first.has_value()) << first.error().text;
    ASSERT_EQ(asker.asked.size(), 1u);
    const auto* asked = std::get_if<HostKeyNew>(&asker.asked[0]);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->key_type, "ssh-ed25519");
    EXPECT_EQ(asked->fingerprint, keygen_fingerprint(s.host_key));
    // A missing file becomes exactly the new entry.
    EXPECT_EQ(read_all(known_), "[127.0.0.1]:" + std::to_string(s.port) + " " + s.host_key.public_line() + "\n");

    // A fresh recorder, so that an empty list proves the second connect asked nothing; the
    // callback would have accepted, and success alone would not show it.
    Asker again;
    auto second = connect(s, again.callback());
    ASSERT_TRUE(second.has_value()) << second.error().text;
    EXPECT_TRUE(again.asked.empty());
    EXPECT_TRUE((*second)->list_dir(s.remote_files).has_value());
}

// The file is seeded with another key under this server's host and port pattern, which turns the
// question into HostKeyChanged, carrying both fingerprints, instead of HostKeyNew.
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
    EXPECT_EQ(changed->known_fingerprint, keygen_fingerprint(old));
    EXPECT_EQ(changed->received_fingerprint, keygen_fingerprint(s.host_key));
    // Comparing the whole file shows three things at once: the old entry is gone, the new one is
    // there once, and the unrelated comment line is untouched.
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
    // The two flags cross a new or changed key with a refusing callback or none. Without a
    // callback the connect has to refuse by itself, even for a host that was never seen.
    for (const Case& k : {Case{"new, reject", false, true}, Case{"changed, abort", true, true},
                          Case{"new, no callback", false, false}, Case{"changed, no callback", true, false}}) {
        SCOPED_TRACE(k.name);
        // The previous round may have left a seeded file, and the unseeded cases need it absent to
        // count as new keys.
        fs::remove(known_);
        if (k.seeded) test::write_file(known_, seeded);
        Asker asker;
        asker.refuse = true;
        auto c = connect(s, k.callback ? asker.callback() : HostKeyCallback{});
        ASSERT_FALSE(c.has_value());
        EXPECT_FALSE(c.error().text.empty());
        EXPECT_EQ(asker.asked.size(), k.callback ? 1u : 0u);
        // A refused change keeps the old entry byte for byte, and a refused new key does not even
        // create the file.
        if (k.seeded) EXPECT_EQ(read_all(known_), seeded);
        else EXPECT_FALSE(fs::exists(known_));
    }
}

// Three ways for a login to fail: a wrong password, a server that takes public keys only, and one
// that wants a public key on top of the correct password. All must end in the same text.
TEST_F(SftpServers, RefusedLoginsGiveTheLoginTextByLanguage) {
    struct Case {
        const char* server;
        bool wrong_password;
    };
    for (const Case& k : {Case{"password", true}, Case{"publickey", false}, Case{"partial", false}}) {
        SCOPED_TRACE(k.server);
        auto& s = server(k.server);
        // Each server has its own port, so the file is rewritten per case. With the key already
        // known and no callback given, the connect gets past the host-key check and fails at the
        // login.
        test::write_file(known_, entry(s));
        RemoteLocation where = s.location;
        if (k.wrong_password) where.password += "x";
        // Language 1 expects the English text and 0 the French one; the guard lives for one round,
        // covering the connect that produces the text.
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
        // The replaced file name lasts until the end of this round, so the status check below must
        // stay inside the loop body.
        test::LibraryFileGuard missing(libssh_library(), "libtf-absent-ssh.so.4");
        auto connected = connect(s);
        ASSERT_FALSE(connected.has_value());
        EXPECT_TRUE(connected.error().text.starts_with(c.starts)) << connected.error().text;
        EXPECT_FALSE(libssh_library().status().has_value());
    }
    // Both guards are gone here. The earlier load failures must not stick, or every later connect
    // in this process would fail as well.
    EXPECT_TRUE(libssh_library().status().has_value());
    EXPECT_TRUE(connect(s).has_value()) << "the library itself is used again";
}

// The host key is settled before the login, so the accepted entry is already written when the
// wrong password is refused, and it must not be rolled back.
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

// The key is known and the password correct, so what fails is opening the subsystem. No language
// is set here, hence the check against the login text in both languages.
TEST_F(SftpServers, ServerWithoutTheSftpSubsystemFailsWithTheClientText) {
    auto& s = server("no-sftp");
    test::write_file(known_, entry(s));
    auto c = connect(s);
    ASSERT_FALSE(c.has_value());
    EXPECT_FALSE(c.error().text.empty());
    EXPECT_NE(c.error().text, "Authentication refused");
    EXPECT_NE(c.error().text, "Authentification refusee");
}

// Both spellings reach the same server, yet each is asked about once: the entry stored for the
// first does not answer for the second, and the file ends with both in loop order.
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
        EXPECT_TRUE((*c)->list_dir(s.remote_files).has_value());
    }
    EXPECT_EQ(read_all(known_), entry(s, "::1") + entry(s, "[::1]"));
}

// The shared servers live for the whole program, so stopping their sessions would disturb other
// cases. The first listing proves the connection works before it goes silent.
TEST_F(SftpServers, AStoppedServerFailsTheCallWithinTheReplyLimit) {
    // A server of its own: its sessions are stopped.
    auto s = test::SshdServer::start();
    auto fs_ = trusted(*s);
    ASSERT_TRUE(fs_);
    ASSERT_TRUE(fs_->list_dir(s->remote_files).has_value());
    // Without a session to stop, the signal would reach nothing and the next listing would simply
    // succeed.
    ASSERT_FALSE(s->session_pids().empty());
    // A stopped process keeps its socket open, so the client sees silence instead of a closed
    // connection, and only its own reply limit can end the call.
    s->signal_sessions(test::SessionSignal::Stop);
    test::LanguageGuard guard(1);
    const auto started = std::chrono::steady_clock::now();
    auto r = fs_->list_dir(s->remote_files);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, "No reply from the server within 10 seconds");
    EXPECT_LT(took, 60s);  // bounded, not a measure of speed
    // Later calls fail too, and the backend lets go of the dead connection.
    EXPECT_FALSE(fs_->list_dir(s->remote_files).has_value());
    // Released while the sessions are still stopped, so the teardown too is exercised against a
    // peer that does not answer. Resuming them first would lose that part of the case.
    fs_.reset();
    s->signal_sessions(test::SessionSignal::Continue);
}

}  // namespace
}  // namespace tf
