/*
 * Runs upload, download and deletion jobs against a folder on disk that plays the server, and
 * checks the messages a job sends and the files it leaves behind. The fixture installs a connector
 * that gives each connection a fresh ScriptedFs over that folder, all sharing one script with the
 * test. A test fills the script, starts the job, reads its messages until no more come, and then
 * looks at the recorded calls and the folders. Tests of a running transfer hold it at one path:
 * they wait for held_started, act through the job's control, and may end the hold through release.
 * Two tests drive a ProgressTicker directly over a channel, without a job.
 */
#include "remote/remote_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "pane/pane_test_support.h"
#include "platform/name_case.h"
#include "platform/origin_mark.h"
#include "remote/remote_connect.h"
#include "remote/transfer_control.h"
#include "support/files.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"
#include "util/name_claims.h"
#include "zembops/checksum/checksum.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
namespace msg = zembops::msg;
namespace ctl = zembops::ctl;
using zembops::JobHandle;
using zembops::JobMessage;
using Kind = TransferOutcome::Kind;

// The bound is for a single wait, not for a whole test. It is far longer than these small
// transfers need, so reaching it means that something hangs.
constexpr auto kBound = std::chrono::seconds(60);

// A folder-backed server that records what it was asked and fails or holds chosen items.
class ScriptedFs : public test::FolderRemoteFs {
public:
    using FolderRemoteFs::FolderRemoteFs;

    // State shared by the test thread and the job's thread. The three lists of calls grow under
    // the mutex; the sets, maps and the held path are read without it, so a test must set them
    // before it starts the job.
    struct Shared {
        std::mutex mutex;
        std::vector<std::string> created, uploaded, downloaded;
        std::set<std::string> fail_remove, fail_transfer, cancel_transfer, unlistable;
        std::vector<RemoteEntry> extra_entries;     // added to every listing
        // Lets a test serve names that the folder beneath could not hold side by side, such as two
        // that differ only in case. They appear in a listing only when extra_entries names them
        // too.
        std::map<std::string, std::string> served;  // remote path -> content, beside the folder's files
        std::string held;                           // the remote path of a transfer that waits
        // Fulfilled when the held transfer begins, handing the test the control that the transfer
        // checks. A promise takes one value, so the held path may be transferred only once per
        // script.
        std::promise<SharedJobControl> held_started;
        // Must come from a real promise whenever held is set, because waiting on a default-made
        // shared_future is undefined.
        std::shared_future<void> release;
        std::shared_ptr<ProgressCounter> held_counter;
        // Counts the turns of the waiting loop. It is atomic because the test reads it while the
        // transfer is still turning; a number that stands still is one sign of a paused transfer.
        std::atomic<std::uint64_t> held_rounds{0};
    };
    std::shared_ptr<Shared> s = std::make_shared<Shared>();

    // A folder in unlistable fails before the extras are added, so it contributes no names at all.
    // Extras are only entries in the listing: nothing is created for them in the folder.
    Result<std::vector<RemoteEntry>> list_dir(const std::string& path) override {
        if (s->unlistable.contains(path)) return std::unexpected(Error{"550 denied", std::nullopt});
        auto out = FolderRemoteFs::list_dir(path);
        if (out) out->insert(out->end(), s->extra_entries.begin(), s->extra_entries.end());
        return out;
    }
    // Recorded before the folder is made, so the list shows the order of the requests, whatever
    // their result.
    Result<void> create_dir(const std::string& path) override {
        record(s->created, path);
        return FolderRemoteFs::create_dir(path);
    }
    Result<void> remove_tree(const std::string& path, bool is_dir) override {
        // Refuses before the folder is touched, so the item is still there afterwards for the test
        // to find.
        if (s->fail_remove.contains(path)) return std::unexpected(Error{"550 busy", std::nullopt});
        return FolderRemoteFs::remove_tree(path, is_dir);
    }
    TransferOutcome upload(const fs::path& local, const std::string& remote, const std::shared_ptr<ProgressCounter>& p,
                           const SharedJobControl& c) override {
        // Recorded before the script decides, so failed, cancelled and held uploads are in the
        // list as well.
        record(s->uploaded, remote);
        // An outcome from the script replaces the real transfer, while an empty one lets it go on.
        // An upload has no sink, so it passes null and no partial bytes are handed over.
        if (auto o = scripted(remote, nullptr, p, c)) return *o;
        return FolderRemoteFs::upload(local, remote, p, c);
    }
    TransferOutcome download_into(const std::string& remote, const DownloadSink& sink,
                                  const std::shared_ptr<ProgressCounter>& p, const SharedJobControl& c) override {
        // The sources are tried in order: the script's outcome, then the served content, then the
        // folder. A served path therefore hides a file of the same name in the folder.
        record(s->downloaded, remote);
        if (auto o = scripted(remote, &sink, p, c)) return *o;
        if (auto it = s->served.find(remote); it != s->served.end()) {
            // The whole content goes over in one call. A sink that refuses it turns the download
            // into a failure carrying the sink's own text.
            if (auto r = sink(it->second.data(), it->second.size()); !r)
                return TransferOutcome{Kind::Failed, r.error().text};
            return TransferOutcome{Kind::Completed, {}};
        }
        return FolderRemoteFs::download_into(remote, sink, p, c);
    }

private:
    void record(std::vector<std::string>& to, const std::string& path) {
        std::lock_guard lock(s->mutex);
        to.push_back(path);
    }
    // Failed and cancelled downloads hand partial bytes on first; a held transfer counts
    // 1000 bytes and checks its control until released or cancelled.
    std::optional<TransferOutcome> scripted(const std::string& remote, const DownloadSink* sink,
                                            const std::shared_ptr<ProgressCounter>& p, const SharedJobControl& c) {
        // A path in both sets ends as cancelled, since that set is looked at first once the
        // partial bytes are out.
        if (s->fail_transfer.contains(remote) || s->cancel_transfer.contains(remote)) {
            // These seven bytes give the receiving side something to clean up. The sink's answer
            // is ignored because the outcome is already fixed.
            if (sink != nullptr) (void)(*sink)("partial", 7);
            if (s->cancel_transfer.contains(remote)) return TransferOutcome{Kind::Cancelled, {}};
            return TransferOutcome{Kind::Failed, "426 aborted"};
        }
        if (remote != s->held) return std::nullopt;
        // Stored before held_started is fulfilled, so a test that has waited for that future can
        // rely on the counter being at 1000.
        p->store(1000);
        s->held_counter = p;
        s->held_started.set_value(c);
        // A wait of zero seconds only asks whether release is ready, so the loop keeps turning and
        // reaches the control check on every round. Blocking on the future instead would leave
        // Cancel and Pause unnoticed.
        while (s->release.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++s->held_rounds;
            if (transfer_cancel_requested(c)) return TransferOutcome{Kind::Cancelled, {}};
        }
        // After release the caller carries out the real transfer, so a held file still arrives in
        // full.
        return std::nullopt;
    }
};

// Jobs connect to a ScriptedFs over `root` (a fresh connection each time, sharing the
// script), or fail to connect.
class RemoteJobs : public ::testing::Test {
protected:
    void SetUp() override {
        // The connector captures the fixture and is called by the jobs, so refuse_connect has to
        // be set before a job starts, and TearDown takes the connector out again before the
        // fixture goes.
        set_remote_connector_for_tests(
            [this](const RemoteLocation&, const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
                if (refuse_connect) return std::unexpected(Error{"connection refused", std::nullopt});
                auto fs = std::make_unique<ScriptedFs>(server);
                // Replaces the script that the new object made for itself. Without this the job
                // would follow an empty script, and its calls would be recorded where the test
                // cannot see them.
                fs->s = script;
                return std::unique_ptr<RemoteFs>(std::move(fs));
            });
        fs::create_directories(server);
        fs::create_directories(local);
    }
    void TearDown() override { set_remote_connector_for_tests({}); }

    // Ends at the first wait that brings no message, whether the channel has closed or the bound
    // has run out. Callers tell the two apart by checking that the last message is Finished or
    // Cancelled.
    static std::vector<JobMessage> drain(JobHandle& h) {
        std::vector<JobMessage> out;
        JobMessage m;
        while (h.messages.recv_for(m, kBound) == RecvStatus::Value) out.push_back(m);
        return out;
    }
    // The next message, failing the test after a generous bound.
    static JobMessage next(JobHandle& h) {
        // EXPECT is used because ASSERT needs a function that returns void. After a timeout the
        // failure is noted and the test goes on with whatever m holds.
        JobMessage m;
        EXPECT_EQ(h.messages.recv_for(m, kBound), RecvStatus::Value);
        return m;
    }
    // The local folder's names, hidden ones included.
    static std::set<std::string> names_in(const fs::path& dir) {
        // Looks at one level only; a folder counts as a single name, and what lies inside it needs
        // a call of its own.
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
        return out;
    }

    // Declared before server and local, which are built from it: members are initialized in the
    // order of their declaration.
    test::TempDir tmp;
    fs::path server = tmp / "server";
    fs::path local = tmp / "local";
    std::shared_ptr<ScriptedFs::Shared> script = std::make_shared<ScriptedFs::Shared>();
    bool refuse_connect = false;
    RemoteLocation location;
    test::LanguageGuard english{1};
};

// Gives the message as type T, or notes a failure and gives an empty T, so that the checks that
// follow can still run. The result refers into the message passed in: a value taken from a
// temporary, as with next(h), must be copied if it is to outlast the statement.
template <class T>
const T& as(const JobMessage& m) {
    static const T none{};
    const T* p = std::get_if<T>(&m);
    EXPECT_NE(p, nullptr) << "message " << m.index();
    return p ? *p : none;
}

// With no connection there is no total to announce, so exactly two messages come: the error and a
// Finished with nothing done and one error.
TEST_F(RemoteJobs, AFailedConnectionGivesAnErrorAndFinishedWithoutStarted) {
    refuse_connect = true;
    struct Case {
        const char* what;
        zembops::StartFn start;
        fs::path error_path;
    };
    // The path of the error differs by job: an upload names the remote destination, a download the
    // local folder, and a deletion has an empty path.
    Case cases[] = {
        {"upload", spawn_upload_job(location, {local / "f"}, "/in"), fs::path("/in")},
        {"deletion", spawn_remote_delete_job(location, {{"/f", false}}), fs::path()},
        {"download", spawn_download_job(location, {{"/f", "f", 1, false}}, local, true), local},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobHandle h = c.start();
        auto m = drain(h);
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(as<msg::ItemError>(m[0]).path, c.error_path);
        EXPECT_EQ(as<msg::ItemError>(m[0]).error, "Could not connect: connection refused");
        EXPECT_EQ(as<msg::Finished>(m[1]).files_done, 0u);
        EXPECT_EQ(as<msg::Finished>(m[1]).error_count, 1u);
    }
}

// Items are counted as chosen, not by what lies inside them: /d with its file d/c is one item, so
// the total is 3. The failure of /b takes the place of its Progress, and /d then reports 2 done,
// not 3.
TEST_F(RemoteJobs, ADeletionGoesOnPastAFailedItem) {
    test::write_file(server / "a", "A");
    test::write_file(server / "b", "B");
    test::write_file(server / "d/c", "C");
    script->fail_remove.insert("/b");
    JobHandle h = spawn_remote_delete_job(location, {{"/a", false}, {"/b", false}, {"/d", true}})();
    EXPECT_EQ(h.title, "Remote deletion");
    auto m = drain(h);
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(as<msg::Started>(m[0]).files_total, 3u);
    EXPECT_EQ(as<msg::Progress>(m[1]).current, fs::path("/a"));
    EXPECT_EQ(as<msg::Progress>(m[1]).files_done, 1u);
    EXPECT_EQ(as<msg::Progress>(m[1]).files_total, 3u);
    EXPECT_EQ(as<msg::ItemError>(m[2]).path, fs::path("/b"));
    EXPECT_EQ(as<msg::ItemError>(m[2]).error, "550 busy");
    EXPECT_EQ(as<msg::Progress>(m[3]).files_done, 2u);
    EXPECT_EQ(as<msg::Finished>(m[4]).files_done, 2u);
    EXPECT_EQ(as<msg::Finished>(m[4]).error_count, 1u);
    EXPECT_EQ(names_in(server), std::set<std::string>{"b"});
}

TEST_F(RemoteJobs, TheUploadWalkTakesFoldersFirstInByteOrderAndEndsALinkCycle) {
    const fs::path src = tmp / "src";
    test::write_file(src / "a/x", "xx");
    test::write_file(src / "B", "b");
    test::write_file(src / "c", "ccc");
    fs::create_directories(src / "a/empty");
    // A link back to the top folder. The walk must list it as a folder without going into it, or
    // it would never end.
    fs::create_directory_symlink(src, src / "a/loop");
    std::vector<RemoteTransferItem> plan;
    ASSERT_TRUE(collect_upload_items(src, "/in/src", plan).has_value());
    // Byte order puts capitals before small letters, so B comes ahead of a. A folder stands before
    // its contents, which lets the upload create it before any file needs it. Folders carry size
    // 0, so the total is 1 + 2 + 3 = 6 bytes.
    const std::vector<RemoteTransferItem> expected = {
        {"/in/src", src, 0, true},
        {"/in/src/B", src / "B", 1, false},
        {"/in/src/a", src / "a", 0, true},
        {"/in/src/a/empty", src / "a/empty", 0, true},
        {"/in/src/a/loop", src / "a/loop", 0, true},
        {"/in/src/a/x", src / "a/x", 2, false},
        {"/in/src/c", src / "c", 3, false},
    };
    EXPECT_EQ(plan, expected);

    // The destination itself has to be there beforehand: the list of created folders checked below
    // starts at /in/src and does not contain /in.
    fs::create_directories(server / "in");
    JobHandle h = spawn_upload_job(location, {src}, "/in")();
    auto m = drain(h);
    ASSERT_EQ(m.size(), 5u);  // Started, one Progress per file, Finished: nothing for folders
    EXPECT_EQ(as<msg::Started>(m[0]).files_total, 3u);
    EXPECT_EQ(as<msg::Started>(m[0]).bytes_total, 6u);
    EXPECT_EQ(as<msg::Progress>(m[1]).current, src / "B");
    // B with 1 byte and a/x with 2 are done by now, which makes 3.
    EXPECT_EQ(as<msg::Progress>(m[2]).bytes_done, 3u);
    EXPECT_EQ(as<msg::Progress>(m[3]).files_done, 3u);
    EXPECT_EQ(as<msg::Finished>(m[4]).files_done, 3u);
    EXPECT_EQ(script->created, (std::vector<std::string>{"/in/src", "/in/src/a", "/in/src/a/empty", "/in/src/a/loop"}));
    EXPECT_EQ(test::read_file(server / "in/src/a/x"), "xx");
    EXPECT_TRUE(fs::is_empty(server / "in/src/a/empty"));
}

TEST_F(RemoteJobs, UploadDestinationsJoinWithOneSlashAndAFailedFileDoesNotStopTheRest) {
    test::write_file(local / "f", "F");
    test::write_file(local / "g", "G");
    fs::create_directories(server / "a");
    test::write_file(server / "a/f", "old content");  // replaced without a question
    struct Case {
        std::string destination, expected;
    };
    // The empty destination stands for the root, just as "/" does; both must give "/f", not "//f"
    // or "f".
    for (const Case& c : {Case{"/", "/f"}, Case{"/a", "/a/f"}, Case{"", "/f"}}) {
        SCOPED_TRACE(c.destination);
        // The script outlives each job of the loop, so the calls of the last round are cleared
        // before the next one.
        script->uploaded.clear();
        JobHandle h = spawn_upload_job(location, {local / "f"}, c.destination)();
        auto m = drain(h);
        EXPECT_EQ(script->uploaded, std::vector<std::string>{c.expected});
        EXPECT_EQ(as<msg::Finished>(m.back()).files_done, 1u);
        for (const auto& x : m) EXPECT_FALSE(std::holds_alternative<msg::Conflict>(x));
    }
    EXPECT_EQ(test::read_file(server / "a/f"), "F");

    script->fail_transfer.insert("/a/f");
    JobHandle h = spawn_upload_job(location, {local / "f", local / "g"}, "/a")();
    auto m = drain(h);
    // Started, the error for f, the Progress for g, and Finished. The failed file sends no
    // Progress of its own.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(as<msg::ItemError>(m[1]).path, local / "f");
    EXPECT_EQ(as<msg::ItemError>(m[1]).error, "426 aborted");
    EXPECT_EQ(as<msg::Progress>(m[2]).current, local / "g");
    EXPECT_EQ(as<msg::Finished>(m[3]).files_done, 1u);
    EXPECT_EQ(as<msg::Finished>(m[3]).error_count, 1u);
}

TEST_F(RemoteJobs, TheTickerReportsBasePlusCounterAndNothingAfterTheFilesOwnProgress) {
    test::write_file(local / "a", "12345");
    test::write_file(local / "b", std::string(2000, 'b'));
    std::promise<void> release;
    script->release = release.get_future().share();
    script->held = "/b";
    // The future is taken before the job starts, while no other thread is using the promise.
    auto started = script->held_started.get_future();
    JobHandle h = spawn_upload_job(location, {local / "a", local / "b"}, "/")();
    // Once this is ready, a has been sent and b is waiting in the script with its counter at 1000.
    ASSERT_EQ(started.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(as<msg::Started>(next(h)).bytes_total, 2005u);
    EXPECT_EQ(as<msg::Progress>(next(h)).files_done, 1u);  // a done
    const auto tick = as<msg::Progress>(next(h));          // b under way
    EXPECT_EQ(tick.current, local / "b");
    EXPECT_EQ(tick.files_done, 1u);
    // The base is the 5 bytes of a, already finished, and the counter adds the 1000 of b so far:
    // 1005 of 2005.
    EXPECT_EQ(tick.bytes_done, 5u + 1000u);
    EXPECT_EQ(tick.bytes_total, 2005u);
    release.set_value();
    auto rest = drain(h);
    ASSERT_GE(rest.size(), 2u);
    // Ticker reports may still come before b's own Progress, none after it.
    const auto own = std::find_if(rest.begin(), rest.end(), [](const JobMessage& x) {
        return std::holds_alternative<msg::Progress>(x) && std::get<msg::Progress>(x).files_done == 2u;
    });
    // A ticker report for b still says one file done, so a files_done of 2 singles out b's own
    // Progress. Exactly one message may follow it, the Finished, hence own + 2 is the end.
    ASSERT_NE(own, rest.end());
    EXPECT_EQ(std::get<msg::Progress>(*own).bytes_done, 2005u);
    ASSERT_EQ(own + 2, rest.end());
    EXPECT_EQ(as<msg::Finished>(rest.back()).files_done, 2u);
}

TEST_F(RemoteJobs, ATickerStoppedBeforeItsFirstPeriodSendsNothing) {
    auto [tx, rx] = make_channel<JobMessage>();
    {
        // With a period of an hour no report can fall due during the test. Stopping and destroying
        // the ticker must not wait the period out, nor send a last report on the way.
        ProgressTicker ticker{zembops::JobReporter(tx), std::chrono::hours(1)};
        ticker.follow(TickerInputs{"f", std::make_shared<ProgressCounter>(7), 0, 0, 1, 7});
        ticker.stop_following();
    }
    EXPECT_FALSE(rx.try_recv().has_value());
}

// One ticker follows the files of a job one after another: once it follows the next file,
// no report of the one before comes any more, and each report counts from its file's base.
TEST_F(RemoteJobs, ATickerFollowsOneFileAtATimeAndNothingOfTheLastComesAfterIt) {
    auto [tx, rx] = make_channel<JobMessage>();
    // The period of one millisecond makes reports plentiful, so a late one for the file before
    // would have a real chance to show up.
    ProgressTicker ticker{zembops::JobReporter(tx), std::chrono::milliseconds(1)};
    // The next report of `name`, skipping any of the file before it.
    auto next_of = [&rx](const std::string& name) -> std::optional<msg::Progress> {
        JobMessage m;
        while (rx.recv_for(m, kBound) == RecvStatus::Value) {
            const auto* p = std::get_if<msg::Progress>(&m);
            if (p != nullptr && p->current == zembops::Path(name)) return *p;
        }
        return std::nullopt;
    };
    // Each round has names of its own, so a report left over from an earlier round cannot pass for
    // one of this round.
    for (int round = 0; round < 3; ++round) {
        const std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
        // The base is 100 and the counter 5, so reports say 105. For b below it is 200 + 9 = 209,
        // with one file already done.
        ticker.follow(TickerInputs{a, std::make_shared<ProgressCounter>(5), 100, 0, 2, 300});
        const auto of_a = next_of(a);
        ASSERT_TRUE(of_a.has_value());
        EXPECT_EQ(of_a->bytes_done, 105u);
        ticker.follow(TickerInputs{b, std::make_shared<ProgressCounter>(9), 200, 1, 2, 300});
        const auto of_b = next_of(b);
        ASSERT_TRUE(of_b.has_value());
        EXPECT_EQ(of_b->bytes_done, 209u);
        EXPECT_EQ(of_b->files_done, 1u);
        ticker.stop_following();
        // Nothing of `a` after the first report of `b`, and nothing at all once stopped.
        JobMessage m;
        while (rx.try_recv(m) == RecvStatus::Value) {
            const auto* p = std::get_if<msg::Progress>(&m);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->current, zembops::Path(b));
        }
    }
}

TEST_F(RemoteJobs, CancelDuringAFileEndsWithCancelledAndNoFinished) {
    test::write_file(local / "big", "data");
    test::write_file(local / "later", "data");
    // This promise is not fulfilled while the job runs, so the held transfer can end only by
    // noticing the Cancel.
    std::promise<void> never;
    script->release = never.get_future().share();
    script->held = "/big";
    auto started = script->held_started.get_future();
    JobHandle h = spawn_upload_job(location, {local / "big", local / "later"}, "/")();
    ASSERT_EQ(started.wait_for(kBound), std::future_status::ready);
    h.control.send(ctl::Cancel{});
    auto m = drain(h);
    ASSERT_FALSE(m.empty());
    EXPECT_TRUE(std::holds_alternative<msg::Cancelled>(m.back()));
    for (const auto& x : m) EXPECT_FALSE(std::holds_alternative<msg::Finished>(x));
    // The second file must not even be asked for once the cancel has been seen.
    EXPECT_EQ(script->uploaded, std::vector<std::string>{"/big"});
}

TEST_F(RemoteJobs, PauseHoldsTheTransferUntilResume) {
    test::write_file(local / "big", "data");
    std::promise<void> release;
    script->release = release.get_future().share();
    script->held = "/big";
    auto started = script->held_started.get_future();
    JobHandle h = spawn_upload_job(location, {local / "big"}, "/")();
    ASSERT_EQ(started.wait_for(kBound), std::future_status::ready);
    const SharedJobControl control = started.get();
    // Takes Started out of the queue, so the loop below can expect nothing but ticker reports.
    EXPECT_TRUE(std::holds_alternative<msg::Started>(next(h)));
    h.control.send(ctl::Pause{});
    // The ticker goes on while the transfer is paused: two reports in a row that see no
    // new round of the transfer, with the control's lock held by it, show it waiting.
    bool paused = false;
    std::uint64_t seen = script->held_rounds.load();
    // Each turn waits for one ticker report, which spaces out the looks at the transfer. The limit
    // of 400 makes the test fail instead of looping on when the pause never takes hold.
    for (int i = 0; i < 400 && !paused; ++i) {
        EXPECT_TRUE(std::holds_alternative<msg::Progress>(next(h)));
        const std::uint64_t now = script->held_rounds.load();
        // A failed try_lock means that someone else has the control's mutex. That alone could be a
        // passing moment in a running transfer, so it counts only together with a round counter
        // that has not moved since the last report.
        const bool locked = !control->mutex.try_lock();
        if (!locked) control->mutex.unlock();
        paused = locked && now == seen;
        seen = now;
    }
    ASSERT_TRUE(paused);
    // Released while still paused: the transfer is waiting inside its control check and cannot
    // look at release until Resume arrives, so the count of rounds stays where it was.
    release.set_value();
    EXPECT_EQ(script->held_rounds.load(), seen);
    h.control.send(ctl::Resume{});
    auto m = drain(h);
    EXPECT_EQ(as<msg::Finished>(m.back()).files_done, 1u);
    EXPECT_EQ(test::read_file(server / "big"), "data");
}

// --- downloads ---

struct DownloadCase {
    const char* what;
    bool verify;
    std::optional<std::string> server_side;  // the published .sha256, when any
    // A mismatch is reported as an item error, yet the file is kept and still counts as done.
    bool expect_mismatch;
    // When this is false and verify is on, the local side file is written from the digest of the
    // downloaded bytes.
    bool expect_server_copy;  // the local .sha256 is the server's
};

TEST_F(RemoteJobs, DownloadVerificationTable) {
    const std::string content = "downloaded bytes\n";
    test::write_file(server / "f.txt", content);
    // A local copy of the content, so the expected digest does not depend on anything the job
    // writes.
    test::write_file(tmp / "probe", content);
    // Has to be the very text the job writes for itself, with two spaces and a line feed, since
    // the side file is compared with it byte for byte.
    const std::string right = zembops::hex_lower(*zembops::sha256_file(tmp / "probe")) + "  f.txt\n";
    // Shaped like a proper digest line but not matching the content. This is what sets the
    // mismatch row apart from the row whose side file holds no digest at all.
    const std::string wrong = std::string(64, '0') + "  f.txt\n";
    const DownloadCase cases[] = {
        {"verify off", false, right, false, false},
        {"right digest", true, right, false, true},
        {"wrong digest", true, wrong, true, true},
        {"no side file", true, std::nullopt, false, false},
        {"side file without a digest", true, std::string("not a digest\n"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts with an empty local folder, so a side file from the row before cannot
        // satisfy the check of the names.
        fs::remove_all(local);
        fs::create_directories(local);
        fs::remove(server / "f.txt.sha256");
        if (c.server_side) test::write_file(server / "f.txt.sha256", *c.server_side);
        script->downloaded.clear();
        JobHandle h = spawn_download_job(location, {{"/f.txt", "f.txt", content.size(), false}}, local, c.verify)();
        auto m = drain(h);
        EXPECT_EQ(test::read_file(local / "f.txt"), content);
        const auto& fin = as<msg::Finished>(m.back());
        EXPECT_EQ(fin.files_done, 1u);
        EXPECT_EQ(fin.error_count, c.expect_mismatch ? 1u : 0u);
        if (c.expect_mismatch) {
            ASSERT_EQ(m.size(), 4u);
            EXPECT_EQ(as<msg::ItemError>(m[1]).path, local / "f.txt");
            EXPECT_EQ(as<msg::ItemError>(m[1]).error,
                      "Verification failed: the SHA-256 checksum of the downloaded file does not match the .sha256 "
                      "published by the server.");
            EXPECT_EQ(as<msg::Progress>(m[2]).files_done, 1u);
        } else {
            EXPECT_EQ(m.size(), 3u);  // Started, Progress, Finished
        }
        if (!c.verify) {
            EXPECT_EQ(script->downloaded, std::vector<std::string>{"/f.txt"});
            EXPECT_EQ(names_in(local), std::set<std::string>{"f.txt"});
            continue;
        }
        // The side file is asked for in every verifying row, even when the server has none; that
        // failed request adds no item error.
        EXPECT_EQ(script->downloaded, (std::vector<std::string>{"/f.txt", "/f.txt.sha256"}));
        EXPECT_EQ(names_in(local), (std::set<std::string>{"f.txt", "f.txt.sha256"}));
        // On a mismatch the server's wrong text is still what is kept locally, so the published
        // digest stays beside the file it disagrees with.
        EXPECT_EQ(test::read_file(local / "f.txt.sha256"), c.expect_server_copy ? *c.server_side : right);
    }
}

TEST_F(RemoteJobs, CancelDuringTheSideFileFetchLeavesNoPartialSideFile) {
    test::write_file(server / "f.txt", "F");
    test::write_file(server / "f.txt.sha256", "whatever");
    // Only the side file is cancelled, after its partial bytes have been handed over. The main
    // file is complete by then and stays, while nothing of the side file may remain.
    script->cancel_transfer.insert("/f.txt.sha256");
    JobHandle h = spawn_download_job(location, {{"/f.txt", "f.txt", 1, false}}, local, true)();
    auto m = drain(h);
    EXPECT_TRUE(std::holds_alternative<msg::Cancelled>(m.back()));
    for (const auto& x : m) EXPECT_FALSE(std::holds_alternative<msg::Finished>(x));
    EXPECT_EQ(names_in(local), std::set<std::string>{"f.txt"});
}

TEST_F(RemoteJobs, AnOldLocalFileSurvivesAFailedAndACancelledDownload) {
    test::write_file(server / "f.txt", "NEW");
    // Both ways of ending hand the sink the bytes "partial" first. Had they gone straight into
    // f.txt, the old content would be lost.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "failed");
        test::write_file(local / "f.txt", "OLD");
        script->fail_transfer.clear();
        script->cancel_transfer.clear();
        (cancel ? script->cancel_transfer : script->fail_transfer).insert("/f.txt");
        JobHandle h = spawn_download_job(location, {{"/f.txt", "f.txt", 3, false}}, local, false)();
        auto m = drain(h);
        if (cancel) {
            EXPECT_TRUE(std::holds_alternative<msg::Cancelled>(m.back()));
        } else {
            EXPECT_EQ(as<msg::ItemError>(m[1]).error, "426 aborted");
            EXPECT_EQ(as<msg::Finished>(m.back()).error_count, 1u);
        }
        EXPECT_EQ(test::read_file(local / "f.txt"), "OLD");
        EXPECT_EQ(names_in(local), std::set<std::string>{"f.txt"});  // no hidden leftover
    }
    // The last round left the path in the cancel set; without clearing it this download would be
    // cancelled too.
    script->fail_transfer.clear();
    script->cancel_transfer.clear();
    JobHandle h = spawn_download_job(location, {{"/f.txt", "f.txt", 3, false}}, local, false)();
    drain(h);
    EXPECT_EQ(test::read_file(local / "f.txt"), "NEW");  // replaced once complete
    EXPECT_EQ(names_in(local), std::set<std::string>{"f.txt"});
}

TEST_F(RemoteJobs, ADownloadedTreeLeavesOutUnsafeNamesAndKeepsAnUnlistableFolderEmpty) {
    test::write_file(server / "t/a.txt", "A");
    test::write_file(server / "t/sub/b.txt", "BB");
    fs::create_directories(server / "t/locked");
    test::write_file(server / "t/locked/hidden.txt", "H");
    // Listing this folder fails, so hidden.txt is never found. The folder is still made locally,
    // empty, and the failed listing adds no item error to the eight counted below.
    script->unlistable.insert("/t/locked");
    script->extra_entries = {
        {"..", 1, std::nullopt, false}, {"a\\b", 1, std::nullopt, false}, {"a:b", 1, std::nullopt, false}};
    // The second and third items are plain files whose remote paths are harmless; it is the local
    // name chosen for them that must be refused.
    std::vector<RemoteSourceItem> items = {{"/t", "t", 0, true}, {"/t/a.txt", "..", 1, false}, {"/x", "a:b", 1, false}};
    JobHandle h = spawn_download_job(location, items, local, false)();
    auto m = drain(h);
    // Each name left out is an item error of its own: the three extras in the two folders
    // listed, and the two chosen items.
    EXPECT_EQ(as<msg::Started>(m.front()).files_total, 10u);
    EXPECT_EQ(as<msg::Finished>(m.back()).files_done, 2u);
    EXPECT_EQ(as<msg::Finished>(m.back()).error_count, 8u);
    std::multiset<std::string> refused;
    for (const JobMessage& j : m)
        if (auto* e = std::get_if<msg::ItemError>(&j)) {
            refused.insert(path_utf8(e->path));
            EXPECT_FALSE(e->error.empty());
        }
    EXPECT_EQ(refused, (std::multiset<std::string>{"/t/..", "/t/a\\b", "/t/a:b", "/t/sub/..", "/t/sub/a\\b",
                                                   "/t/sub/a:b", "/t/a.txt", "/x"}));
    EXPECT_EQ(names_in(local), std::set<std::string>{"t"});
    EXPECT_EQ(names_in(local / "t"), (std::set<std::string>{"a.txt", "sub", "locked"}));
    EXPECT_EQ(test::read_file(local / "t/sub/b.txt"), "BB");
    EXPECT_TRUE(fs::is_empty(local / "t/locked"));
}

// Server names that are one local name (they differ in case where the destination finds
// names without case) never replace each other: the first one downloaded stays, the other
// is an item error. Names ending in a dot or a space are refused where Windows' rule holds.
TEST_F(RemoteJobs, ServerNamesThatLandOnOneLocalNameOrCannotBeOpenedAreItemErrors) {
    fs::create_directories(server / "t");
    // These names exist only in the script, because the disk under the server folder may itself be
    // unable to hold both spellings, or a name ending in a dot or a space.
    script->extra_entries = {{"README", 5, std::nullopt, false},
                             {"readme", 5, std::nullopt, false},
                             {"x.", 3, std::nullopt, false},
                             {"trail ", 5, std::nullopt, false}};
    script->served = {{"/t/README", "upper"}, {"/t/readme", "lower"}, {"/t/x.", "dot"}, {"/t/trail ", "space"}};
    JobHandle h = spawn_download_job(location, {{"/t", "t", 0, true}}, local, false)();
    auto m = drain(h);
    // Asked of the real destination folder, so the expectations follow the disk the test runs on
    // and not merely the system.
    const bool without_case = platform::folder_names_ignore_case(local);
    const bool windows_names = kLocalPathSyntax == PathSyntax::Drive;
    std::set<std::string> expected_names{"README"};
    std::map<std::string, std::string> expected_errors;  // remote path -> text
    if (without_case) expected_errors["/t/readme"] = name_claimed_text();
    else expected_names.insert("readme");
    // Each odd name is expected either as an error or as a local file, never both. Where case
    // counts and the Drive rule does not apply, all four files arrive and there are no errors.
    for (const char* odd : {"x.", "trail "}) {
        if (windows_names) expected_errors[std::string("/t/") + odd] = *drive_system_name_refusal(odd);
        else expected_names.insert(odd);
    }
    std::map<std::string, std::string> errors;
    for (const JobMessage& j : m)
        if (auto* e = std::get_if<msg::ItemError>(&j)) errors[path_utf8(e->path)] = e->error;
    EXPECT_EQ(errors, expected_errors);
    EXPECT_EQ(as<msg::Finished>(m.back()).files_done, expected_names.size());
    EXPECT_EQ(as<msg::Finished>(m.back()).error_count, expected_errors.size());
    EXPECT_EQ(names_in(local / "t"), expected_names);
    EXPECT_EQ(test::read_file(local / "t/README"), "upper");
}

// Downloaded files carry the Internet zone's mark (the platform's call is stood in for, so
// the call shows on either system); a file that cannot be marked is an item error.
TEST_F(RemoteJobs, DownloadedFilesCarryTheInternetZonesMark) {
    test::write_file(server / "t/a.txt", "A");
    test::write_file(server / "t/b.txt", "B");
    std::mutex mutex;
    std::map<std::string, std::string> marked;
    // The hook refuses b.txt and records the mark of any other file. It runs during the job and
    // writes to locals of this test, hence the lock.
    platform::set_origin_mark_hooks_for_tests({{}, [&](const fs::path& p, std::string_view mark) -> Result<void> {
                                                   if (p.filename() == "b.txt")
                                                       return std::unexpected(Error{"stream refused", std::nullopt});
                                                   std::lock_guard lock(mutex);
                                                   marked[path_utf8(p)] = std::string(mark);
                                                   return {};
                                               }});
    JobHandle h = spawn_download_job(location, {{"/t", "t", 0, true}}, local, false)();
    auto m = drain(h);
    // The hook refers to locals of this test, so it is taken out once the messages have been read,
    // before the checks and before those locals go.
    platform::set_origin_mark_hooks_for_tests({});
    EXPECT_EQ(
        marked,
        (std::map<std::string, std::string>{{path_utf8(local / "t" / "a.txt"), "[ZoneTransfer]\r\nZoneId=3\r\n"}}));
    // The file that could not be marked counts as an error and not as done, which leaves one of
    // the two.
    EXPECT_EQ(as<msg::Finished>(m.back()).files_done, 1u);
    EXPECT_EQ(as<msg::Finished>(m.back()).error_count, 1u);
}

}  // namespace
}  // namespace tf
