// The FTP backend against a scripted server on 127.0.0.1: replies that real servers do
// not give on demand (a passive address elsewhere, silence, connections that end early,
// hostile names).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "remote/ftp_backend.h"
#include "remote/transfer_control.h"
#include "support/ftp_servers.h"
#include "support/language_guard.h"

namespace tf {
namespace {

using namespace std::chrono_literals;
using platform::TcpStream;
using test::ScriptedFtpServer;

// Short limits for the test that waits for one to pass (a server that stays silent);
// generous ones where the server answers, however late a loaded machine lets its thread
// run (connect, reply, data).
FtpTimeouts short_timeouts() { return FtpTimeouts{5000ms, 400ms, 400ms}; }
FtpTimeouts patient_timeouts() { return FtpTimeouts{60s, 60s, 60s}; }

RemoteLocation at(std::uint16_t port, std::string user = "u") {
    RemoteLocation l;
    l.host = "127.0.0.1";
    l.port = port;
    l.username = std::move(user);
    l.password = "pw";
    l.protocol = RemoteProtocol::Ftp;
    return l;
}

// Greeting and login as most servers do them; false when the client went away.
bool login(TcpStream& c, ScriptedFtpServer& s) {
    s.say(c, "220 fake ready");
    if (s.hear(c).empty()) return false;
    s.say(c, "331 password please");
    if (s.hear(c).empty()) return false;
    s.say(c, "230 logged in");
    if (s.hear(c).empty()) return false;  // TYPE I
    s.say(c, "200 binary");
    return true;
}

std::string pasv_reply(std::uint16_t port, const char* host = "127,0,0,1") {
    return "227 Entering Passive Mode (" + std::string(host) + "," + std::to_string(port / 256) + "," +
           std::to_string(port % 256) + ")";
}

// Serves one data command: PASV naming `host`, the command, 150, `payload`, then the
// final reply (none when `final_reply` is empty, the control connection then closed).
void serve_data(TcpStream& c, ScriptedFtpServer& s, const std::string& payload, const char* host = "127,0,0,1",
                const std::string& final_reply = "226 done") {
    if (s.hear(c) != "PASV") return;
    auto pl = s.passive_listener();
    s.say(c, pasv_reply(pl.port(), host));
    if (s.hear(c).empty()) return;
    auto data = pl.accept(60s);
    if (!data) {
        s.say(c, "425 no data connection");
        return;
    }
    s.say(c, "150 here it comes");
    s.send_raw(*data, payload);
    data->close();
    if (final_reply.empty()) {
        c.close();
        return;
    }
    s.say(c, final_reply);
}

// The step before a listing's data command: CWD into `folder`; false when the client
// asked something else.
bool enter_folder(TcpStream& c, ScriptedFtpServer& s, const std::string& folder = "/") {
    if (s.hear(c) != "CWD " + folder) return false;
    s.say(c, "250 Directory successfully changed.");
    return true;
}

std::unique_ptr<RemoteFs> connect_ok(std::uint16_t port) {
    auto fs = ftp_connect(at(port), patient_timeouts());
    EXPECT_TRUE(fs.has_value()) << (fs ? "" : fs.error().text);
    return fs ? std::move(*fs) : nullptr;
}

class FtpFakeServer : public ::testing::Test {
protected:
    void SetUp() override { test::bypass_proxies_for_loopback(); }
    test::LanguageGuard english_{1};
    test::TempDir dir_;
};

TEST_F(FtpFakeServer, UserAnswered230IsLoggedInWithoutPass) {
    ScriptedFtpServer server([](TcpStream& c, ScriptedFtpServer& s) {
        s.say(c, "220 hi");
        if (s.hear(c).empty()) return;
        s.say(c, "230 no password needed");
        if (s.hear(c).empty()) return;
        s.say(c, "200 ok");
        s.hear(c);
    });
    auto fs = connect_ok(server.port());
    // The server heard both lines before it answered the second one.
    EXPECT_EQ(server.heard(), (std::vector<std::string>{"USER u", "TYPE I"}));
}

TEST_F(FtpFakeServer, LoginRefusalsQuoteTheServer) {
    ScriptedFtpServer server([](TcpStream& c, ScriptedFtpServer& s) {
        s.say(c, "220 hi");
        if (s.hear(c).empty()) return;
        s.say(c, "331 password please");
        if (s.hear(c).empty()) return;
        s.say(c, "530 Login incorrect.");
    });
    auto fs = ftp_connect(at(server.port()), patient_timeouts());
    ASSERT_FALSE(fs.has_value());
    EXPECT_EQ(fs.error().text, "Invalid response: [530] 530 Login incorrect.");
    EXPECT_EQ(fs.error().text.find("pw"), std::string::npos);
}

TEST_F(FtpFakeServer, ListingsServed) {
    struct Case {
        const char* name;
        const char* pasv_host;
        const char* data;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        // The reply names 127.0.0.2; the listener is on 127.0.0.1 only, so the listing
        // arrives only when the client connects to the control connection's peer.
        {"passive address elsewhere is not followed",
         "127,0,0,2",
         "-rw-r--r-- 1 u g 3 Mar 3 2021 a.txt\r\n",
         {"a.txt"}},
        {"hostile names are dropped",
         "127,0,0,1",
         "-rw-r--r-- 1 u g 3 Mar 3 2021 ../../etc/passwd\r\n"
         "-rw-r--r-- 1 u g 3 Mar 3 2021 ..\r\n"
         "-rw-r--r-- 1 u g 3 Mar 3 2021 a\\..\\b\r\n"
         "drwxr-xr-x 1 u g 3 Mar 3 2021 sub/dir\r\n"
         "-rw-r--r-- 1 u g 3 Mar 3 2021 fine\r\n",
         {"fine"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedFtpServer server([&k](TcpStream& c, ScriptedFtpServer& s) {
            if (!login(c, s) || !enter_folder(c, s)) return;
            serve_data(c, s, k.data, k.pasv_host);
            s.hear(c);
        });
        auto fs = connect_ok(server.port());
        ASSERT_TRUE(fs);
        auto listed = fs->list_dir("/");
        ASSERT_TRUE(listed.has_value()) << listed.error().text;
        std::vector<std::string> names;
        for (const auto& e : *listed) names.push_back(e.name);
        EXPECT_EQ(names, k.names);
    }
}

TEST_F(FtpFakeServer, SilenceEndsWithATimeOut) {
    // The silent step alone gets the short limit: after a login that must succeed, only
    // the data connection's (the server answers on the control connection once the
    // client closed the data one).
    FtpTimeouts data_only = patient_timeouts();
    data_only.data = short_timeouts().data;
    struct Case {
        const char* name;
        ScriptedFtpServer::Script script;
        bool connects;
        FtpTimeouts timeouts;
    };
    const Case cases[] = {
        {"no greeting", [](TcpStream& c, ScriptedFtpServer& s) { s.drain(c); }, false, short_timeouts()},
        {"no reply to USER",
         [](TcpStream& c, ScriptedFtpServer& s) {
             s.say(c, "220 hi");
             s.drain(c);
         },
         false, short_timeouts()},
        {"no data after 150",
         [](TcpStream& c, ScriptedFtpServer& s) {
             if (!login(c, s) || !enter_folder(c, s)) return;
             if (s.hear(c) != "PASV") return;
             auto pl = s.passive_listener();
             s.say(c, pasv_reply(pl.port()));
             s.hear(c);
             auto data = pl.accept(60s);
             s.say(c, "150 here it comes");
             // Silent on the data connection until the client gives up and closes it;
             // then the transfer's end on the control connection, as servers say it.
             if (data) s.drain(*data);
             s.say(c, "426 transfer aborted");
             s.drain(c);
         },
         true, data_only},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedFtpServer server(k.script);
        auto fs = ftp_connect(at(server.port()), k.timeouts);
        if (!k.connects) {
            ASSERT_FALSE(fs.has_value());
            EXPECT_EQ(fs.error().text, "Connection error: " + test::tcp_timeout_text());
            continue;
        }
        ASSERT_TRUE(fs.has_value()) << fs.error().text;
        auto listed = (*fs)->list_dir("/");
        ASSERT_FALSE(listed.has_value());
        EXPECT_EQ(listed.error().text, "Connection error: " + test::tcp_timeout_text());
    }
}

TEST_F(FtpFakeServer, ConnectionsThatEndEarly) {
    {
        SCOPED_TRACE("inside a multi-line greeting");
        ScriptedFtpServer server([](TcpStream& c, ScriptedFtpServer& s) {
            s.send_raw(c, "220-Welcome\r\n220-to the fake\r\n");
            c.close();
        });
        auto fs = ftp_connect(at(server.port()), patient_timeouts());
        ASSERT_FALSE(fs.has_value());
        EXPECT_EQ(fs.error().text, "Connection error: connection closed during multiline response");
    }
    {
        SCOPED_TRACE("before the greeting");
        ScriptedFtpServer server([](TcpStream& c, ScriptedFtpServer&) { c.close(); });
        auto fs = ftp_connect(at(server.port()), patient_timeouts());
        ASSERT_FALSE(fs.has_value());
        EXPECT_EQ(fs.error().text, "Response contains an invalid syntax");
    }
    {
        SCOPED_TRACE("in the middle of a download");
        ScriptedFtpServer server([](TcpStream& c, ScriptedFtpServer& s) {
            if (!login(c, s)) return;
            serve_data(c, s, std::string(5000, 'd'), "127,0,0,1", "");
        });
        auto fs = connect_ok(server.port());
        ASSERT_TRUE(fs);
        const auto local = dir_ / "part.bin";
        auto progress = std::make_shared<ProgressCounter>(0);
        auto control = open_transfer_control();
        TransferOutcome out = fs->download("/big.bin", local, progress, control.control);
        EXPECT_EQ(out.kind, TransferOutcome::Kind::Failed);
        EXPECT_EQ(out.error, "The connection was closed by the server after 5000 bytes received.");
        EXPECT_FALSE(std::filesystem::exists(local));  // what arrived goes with the failure
        EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
        EXPECT_EQ(progress->load(), 5000u);
        // The connection is gone; the next operation says so at once.
        auto again = fs->list_dir("/");
        ASSERT_FALSE(again.has_value());
        EXPECT_TRUE(again.error().text.starts_with("Connection error: ")) << again.error().text;
    }
}

TEST_F(FtpFakeServer, AServerThatClosesMidTransferSaysSoWithTheBytesMoved) {
    // The data connection ends as after a whole transfer; the control connection closes
    // where the final reply was due.
    ScriptedFtpServer server([](TcpStream& c, ScriptedFtpServer& s) {
        if (!login(c, s)) return;
        for (;;) {
            const std::string line = s.hear(c);
            if (line.empty()) return;
            if (line.starts_with("CWD")) {
                s.say(c, "250 ok");
            } else if (line == "PASV") {
                auto pl = s.passive_listener();
                s.say(c, pasv_reply(pl.port()));
                const std::string cmd = s.hear(c);
                auto data = pl.accept(60s);
                if (!data) return;
                s.say(c, "150 here it comes");
                if (cmd.starts_with("STOR")) s.drain(*data);
                else if (cmd == "LIST") s.send_raw(*data, "-rw-r--r-- 1 u g 3 Mar 3 2021 a.txt\r\n");
                else s.send_raw(*data, std::string(1234, 'r'));
                data->close();
                c.close();
                return;
            }
        }
    });
    auto control = open_transfer_control();
    {
        auto fs = connect_ok(server.port());
        ASSERT_TRUE(fs);
        auto listed = fs->list_dir("/");
        ASSERT_FALSE(listed.has_value());
        EXPECT_EQ(listed.error().text, "The connection was closed by the server after 37 bytes received.");
    }
    {
        test::LanguageGuard french{0};
        auto fs = connect_ok(server.port());
        ASSERT_TRUE(fs);
        TransferOutcome out = fs->download("/r.bin", dir_ / "r.bin", nullptr, control.control);
        EXPECT_EQ(out.kind, TransferOutcome::Kind::Failed);
        EXPECT_EQ(out.error, "La connexion a ete fermee par le serveur apres 1234 octets recus.");
        EXPECT_FALSE(std::filesystem::exists(dir_ / "r.bin"));
    }
    {
        auto fs = connect_ok(server.port());
        ASSERT_TRUE(fs);
        std::ofstream(dir_ / "up.bin", std::ios::binary) << std::string(777, 'u');
        TransferOutcome out = fs->upload(dir_ / "up.bin", "/up.bin", nullptr, control.control);
        EXPECT_EQ(out.kind, TransferOutcome::Kind::Failed);
        EXPECT_EQ(out.error, "The connection was closed by the server after 777 bytes sent.");
    }
}

// A server whose LIST reads its argument as real servers do: expanded as a pattern after
// being cut at blanks (so "dossier été" lists nothing, and "glob*dir" lists globXdir
// too), or naming an unreadable folder as its own line; LIST without an argument lists
// the working folder.
struct FolderServer {
    std::map<std::string, std::vector<std::string>> files{
        {"/", {"dossier \xC3\xA9t\xC3\xA9", "glob*dir", "globXdir", "noread"}},
        {"/dossier \xC3\xA9t\xC3\xA9", {"a.txt", "b; c.txt"}},
        {"/glob*dir", {"inside.txt"}},
        {"/globXdir", {"other.txt"}},
    };

    static std::string unix_line(const std::string& name, bool dir) {
        return std::string(dir ? "drwxr-xr-x" : "-rw-r--r--") + " 1 u g 3 Mar 3 2021 " + name + "\r\n";
    }
    std::string listing(const std::string& cwd, const std::string& cmd) const {
        std::string out;
        if (cmd == "LIST") {
            for (const auto& n : files.at(cwd)) out += unix_line(n, cwd == "/");
            return out;
        }
        const std::string arg = cmd.substr(5);
        if (arg == "/noread") return unix_line("noread", true);
        if (arg.find(' ') != std::string::npos) return out;
        if (arg.find('*') != std::string::npos)
            for (const char* folder : {"/glob*dir", "/globXdir"})
                for (const auto& n : files.at(folder)) out += unix_line(n, false);
        return out;
    }
    void operator()(TcpStream& c, ScriptedFtpServer& s) const {
        if (!login(c, s)) return;
        std::string cwd = "/";
        for (;;) {
            const std::string line = s.hear(c);
            if (line.empty()) return;
            if (line == "PWD") {
                s.say(c, "257 \"/\" is the current directory");
            } else if (line.starts_with("CWD ")) {
                std::string to = line.substr(4);
                if (!to.starts_with('/')) to = (cwd == "/" ? "/" : cwd + "/") + to;
                if (files.contains(to)) {
                    cwd = to;
                    s.say(c, "250 Directory successfully changed.");
                } else {
                    s.say(c, "550 Failed to change directory.");
                }
            } else if (line == "PASV") {
                auto pl = s.passive_listener();
                s.say(c, pasv_reply(pl.port()));
                const std::string cmd = s.hear(c);
                auto data = pl.accept(60s);
                if (!data) return;
                s.say(c, "150 Here comes the directory listing.");
                s.send_raw(*data, listing(cwd, cmd));
                data->close();
                s.say(c, "226 Directory send OK.");
            } else {
                s.say(c, "502 not here");
            }
        }
    }
};

TEST_F(FtpFakeServer, ListingsDoNotDependOnHowTheServerReadsListsArgument) {
    ScriptedFtpServer server(FolderServer{});
    auto fs = connect_ok(server.port());
    ASSERT_TRUE(fs);
    auto names = [&](const std::string& path) {
        auto l = fs->list_dir(path);
        EXPECT_TRUE(l.has_value()) << path << ": " << (l ? "" : l.error().text);
        std::set<std::string> out;
        if (l)
            for (const auto& e : *l) out.insert(e.name + (e.is_dir ? "/" : ""));
        return out;
    };
    EXPECT_EQ(names("/dossier \xC3\xA9t\xC3\xA9"), (std::set<std::string>{"a.txt", "b; c.txt"}));
    EXPECT_EQ(names("/glob*dir"), (std::set<std::string>{"inside.txt"}));
    EXPECT_EQ(names("/"), (std::set<std::string>{"dossier \xC3\xA9t\xC3\xA9/", "glob*dir/", "globXdir/", "noread/"}));
    // The server's refusal to enter the folder is the listing's error.
    auto refused = fs->list_dir("/noread");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, "Invalid response: [550] 550 Failed to change directory.");
    // A relative path is entered from the login folder, and the session goes back there
    // for the next one.
    EXPECT_EQ(names("globXdir"), (std::set<std::string>{"other.txt"}));
    EXPECT_EQ(names("glob*dir"), (std::set<std::string>{"inside.txt"}));
    const auto heard = server.heard();
    std::vector<std::string> lists;
    for (const auto& h : heard)
        if (h.starts_with("LIST")) lists.push_back(h);
    EXPECT_EQ(lists, std::vector<std::string>(5, "LIST"));  // never with an argument
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "PWD"), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "CWD /"), 3);
}

TEST_F(FtpFakeServer, LineBreaksFailBeforeAnythingIsSent) {
    ScriptedFtpServer server([](TcpStream& c, ScriptedFtpServer& s) {
        if (!login(c, s)) return;
        for (;;) {
            const std::string line = s.hear(c);
            if (line.empty()) return;
            s.say(c, "250 ok");
        }
    });
    const std::string expected = "Connection error: FTP command must not contain CR or LF";
    {
        auto fs = ftp_connect(at(server.port(), "u\r\nDELE /x"), patient_timeouts());
        ASSERT_FALSE(fs.has_value());
        EXPECT_EQ(fs.error().text, expected);
        EXPECT_EQ(server.connections(), 0);
    }
    auto fs = connect_ok(server.port());
    ASSERT_TRUE(fs);
    const std::size_t after_login = server.heard().size();
    EXPECT_EQ(fs->remove_file("/a\r\nDELE /b").error().text, expected);
    EXPECT_EQ(fs->create_dir("/a\nb").error().text, expected);
    EXPECT_EQ(fs->rename("/ok", "/new\nname").error().text, expected);
    EXPECT_EQ(fs->list_dir("/a\r").error().text, expected);
    const auto local = dir_ / "never.bin";
    auto control = open_transfer_control();
    TransferOutcome out = fs->download("/x\n", local, std::make_shared<ProgressCounter>(0), control.control);
    EXPECT_EQ(out.error, expected);
    EXPECT_FALSE(std::filesystem::exists(local));
    // The connection still works and nothing of the above reached the server.
    EXPECT_TRUE(fs->remove_file("/plain").has_value());
    const auto heard = server.heard();
    ASSERT_EQ(heard.size(), after_login + 1);
    EXPECT_EQ(heard.back(), "DELE /plain");
}

TEST_F(FtpFakeServer, RefusalsQuoteTheReply) {
    ScriptedFtpServer server([](TcpStream& c, ScriptedFtpServer& s) {
        if (!login(c, s)) return;
        for (;;) {
            const std::string line = s.hear(c);
            if (line.empty()) return;
            if (line.starts_with("RNFR")) {
                s.say(c, "350 ready for RNTO");
            } else {
                s.send_raw(c, "550-Refused:\r\n550 " + line + "\r\n");
            }
        }
    });
    auto fs = connect_ok(server.port());
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->remove_dir("/d").error().text, "Invalid response: [550] 550-Refused:\r\n550 RMD /d");
    EXPECT_EQ(fs->rename("/a", "/b").error().text, "Invalid response: [550] 550-Refused:\r\n550 RNTO /b");
}

}  // namespace
}  // namespace tf
