// The plan of a transfer against trees without end: a scripted FTP server whose every
// folder holds a folder `a`, a local tree deeper than the walk's limit, and wide trees
// under small limits. Each plan ends with the limit's error; nothing moves.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "remote/ftp_backend.h"
#include "remote/remote_connect.h"
#include "remote/remote_jobs.h"
#include "remote/remote_tree.h"
#include "support/files.h"
#include "support/ftp_servers.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
namespace msg = zembops::msg;
using namespace std::chrono_literals;
using platform::TcpStream;
using test::ScriptedFtpServer;
using zembops::JobHandle;
using zembops::JobMessage;

// A server that answers the login, then lists one folder `a` (and for the wide tree,
// `width` of them) in every folder it is asked about, and refuses every file.
void endless_tree(TcpStream& c, ScriptedFtpServer& s, int width) {
    s.say(c, "220 endless");
    std::optional<platform::TcpListener> passive;
    for (;;) {
        const std::string line = s.hear(c);
        if (line.empty()) return;
        if (line.starts_with("USER")) {
            s.say(c, "331 password please");
        } else if (line.starts_with("PASS")) {
            s.say(c, "230 logged in");
        } else if (line == "PASV") {
            passive.emplace(s.passive_listener());
            const std::uint16_t port = passive->port();
            s.say(c, "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                         std::to_string(port % 256) + ")");
        } else if (line.starts_with("LIST") && passive) {
            auto data = passive->accept(60s);
            passive.reset();
            if (!data) {
                s.say(c, "425 no data connection");
                continue;
            }
            s.say(c, "150 here it comes");
            std::string rows;
            for (int i = 0; i < width; ++i)
                rows +=
                    "drwxr-xr-x 1 u g 0 Mar 3 2021 " + (i == 0 ? std::string("a") : "d" + std::to_string(i)) + "\r\n";
            s.send_raw(*data, rows);
            data->close();
            s.say(c, "226 done");
        } else if (line.starts_with("RETR") || line.starts_with("SIZE")) {
            s.say(c, "550 no such file");
        } else {
            s.say(c, "200 ok");
        }
    }
}

class PlanLimits : public ::testing::Test {
protected:
    void SetUp() override {
        test::bypass_proxies_for_loopback();
        fs::create_directories(local);
    }
    void TearDown() override { set_remote_connector_for_tests({}); }

    void connect_to(std::uint16_t port) {
        set_remote_connector_for_tests(
            [port](const RemoteLocation&, const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
                RemoteLocation at;
                at.host = "127.0.0.1";
                at.port = port;
                at.username = "u";
                at.password = "pw";
                at.protocol = RemoteProtocol::Ftp;
                return ftp_connect(at, FtpTimeouts{60s, 60s, 60s});
            });
    }
    // Every message of the job, up to its end: the plan sends nothing while it lists, which
    // on a loaded machine (hundreds of listings, each a data connection) takes minutes.
    static std::vector<JobMessage> drain(JobHandle& h) {
        std::vector<JobMessage> out;
        JobMessage m;
        while (h.messages.recv(m) == RecvStatus::Value) out.push_back(m);
        return out;
    }
    // The job's messages end with one ItemError holding `error` and Finished(0, 1), with
    // no Started before them: the plan was never complete.
    static void expect_plan_error(const std::vector<JobMessage>& m, const std::string& error) {
        ASSERT_EQ(m.size(), 2u);
        const auto* item = std::get_if<msg::ItemError>(&m[0]);
        ASSERT_NE(item, nullptr);
        EXPECT_NE(item->error.find(error), std::string::npos) << item->error;
        const auto* end = std::get_if<msg::Finished>(&m[1]);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->files_done, 0u);
        EXPECT_EQ(end->error_count, 1u);
    }

    test::TempDir tmp;
    fs::path local = tmp / "local";
    RemoteLocation location;
    test::LanguageGuard english{1};
};

TEST_F(PlanLimits, AnEndlessServerTreeEndsTheDownloadAtTheDepthLimitWithNothingDownloaded) {
    ScriptedFtpServer server([](TcpStream& c, ScriptedFtpServer& s) { endless_tree(c, s, 1); });
    connect_to(server.port());
    JobHandle h = spawn_download_job(location, {{"/a", "a", 0, true}}, local, false)();
    const auto m = drain(h);
    expect_plan_error(m, "Folders nested too deeply: /a");
    int lists = 0;
    for (const std::string& line : server.heard()) {
        lists += line.starts_with("LIST") ? 1 : 0;
        EXPECT_FALSE(line.starts_with("RETR")) << line;
    }
    // Every folder from the chosen one down to the limit was listed, none below it.
    EXPECT_EQ(lists, kRemoteTreeMaxDepth + 1);
    EXPECT_TRUE(fs::is_empty(local));
}

TEST_F(PlanLimits, ADeepLocalTreeEndsTheUploadAtTheDepthLimitWithNothingSent) {
    ScriptedFtpServer server([](TcpStream& c, ScriptedFtpServer& s) { endless_tree(c, s, 1); });
    connect_to(server.port());
    fs::path deep = tmp / "deep";
    fs::create_directories(deep);
    fs::path at = deep;
    for (int i = 0; i <= kRemoteTreeMaxDepth + 1; ++i) {
        at /= "a";
        fs::create_directory(at);
    }
    test::write_file(at / "f.txt", "F");
    JobHandle h = spawn_upload_job(location, {deep}, "/in")();
    const auto m = drain(h);
    expect_plan_error(m, "Folders nested too deeply: /in/deep/a/a");
    for (const std::string& line : server.heard()) {
        EXPECT_FALSE(line.starts_with("MKD") || line.starts_with("STOR")) << line;
    }
}

TEST_F(PlanLimits, PlansStopAtTheirLimitsWithTheFolderThatPassedThem) {
    // A local tree of three levels, three folders wide, and the server's tree endless in
    // both directions, each planned under small limits.
    fs::path wide = tmp / "wide";
    for (const char* p : {"x/x/x", "x/y/x", "y", "z"}) fs::create_directories(wide / p);
    ScriptedFtpServer server([](TcpStream& c, ScriptedFtpServer& s) { endless_tree(c, s, 3); });
    connect_to(server.port());
    auto ftp = remote_connector()(location, HostKeyCallback{});
    ASSERT_TRUE(ftp.has_value()) << ftp.error().text;

    struct Case {
        const char* what;
        bool upload;
        TransferPlanLimits limits;
        const char* error;  // empty: the plan is complete
        std::size_t planned;
    };
    const Case cases[] = {
        {"local tree within its limits", true, {3, 9}, "", 8},
        {"local tree one level too deep", true, {2, 100}, "Folders nested too deeply: /up/wide/x/x/x", 3},
        {"local tree one item too wide", true, {3, 7}, "Too many items to transfer (more than 7): /up/wide/x/y", 5},
        {"server tree too deep", false, {2, 100}, "Folders nested too deeply: /a/a/a/a", 3},
        {"server tree too wide", false, {50, 10}, "Too many items to transfer (more than 10): /a/a/a/a", 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<RemoteTransferItem> plan;
        const Result<void> got = k.upload ? collect_upload_items(wide, "/up/wide", plan, k.limits)
                                          : collect_download_items(**ftp, "/a", local / "a", true, 0, plan, k.limits);
        if (*k.error == '\0') {
            EXPECT_TRUE(got.has_value()) << got.error().text;
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().text, k.error);
        }
        EXPECT_EQ(plan.size(), k.planned);
        EXPECT_LE(plan.size(), k.limits.max_items);
    }
}

}  // namespace
}  // namespace tf
