#pragma once
// The App-level fixture of the journal tests: both panes on local folders of a temporary
// tree (the trash in it too), a GUI context for the logic step, and helpers that run the
// logic step until queued jobs are done.
#include <chrono>
#include <thread>

#include "app/actions/apply_dialog.h"
#include "app/actions/undo.h"
#include "app/app.h"
#include "interactions_support.h"
#include "poll_until.h"
#include "ui_driver.h"
#include "zembops/scheduler.h"

namespace tf::jtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

class JournalTest : public itest::InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        app.folder_refresh.watch_state = std::make_shared<DirWatchState>();  // as app_create makes it
    }
    // Runs the logic step until every job has ended (bounded, so a fault fails the test
    // instead of hanging it).
    bool run_jobs() {
        return test::poll_until([&] {
            app_logic_frame(app);
            for (const auto& j : app.job_queue.jobs)
                if (!j.finished) return false;
            return true;
        });
    }
    // Runs the logic step until a job asks about a conflict; answers it.
    bool answer_next_conflict(zembops::JobControl answer) {
        return test::poll_until([&] {
            app_logic_frame(app);
            for (auto& j : app.job_queue.jobs)
                if (j.pending_conflict) {
                    zembops::answer_conflict(app.job_queue.jobs, j.id, answer);
                    return true;
                }
            return false;
        });
    }
    const JournalEntry& last_entry() const { return app.journal.entries.back(); }
    // The right tab becomes a remote FTP tab over the folder `server` (the left one:
    // make_left_remote).
    void make_right_remote(const fs::path& server) {
        std::swap(app.panes[0], app.panes[1]);
        make_left_remote(server);
        std::swap(app.panes[0], app.panes[1]);
    }

    test::UiDriver ui;  // the logic step asks the GUI context for frames
};

}  // namespace tf::jtest
