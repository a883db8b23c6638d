// The operations panel and the queue panel drawn headless in the UI step's place, with
// their clicks applied by the host: sizes, every state's row, the answers to questions,
// and the queue operations in their edge cases.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "support/jobs_fixture.h"
#include "ui/key_events.h"

namespace tf::jobs_test {
namespace {

using zembops::Job;
using zembops::JobControl;

// The worker side of a job whose worker the test plays.
struct FakeWorker {
    bool started = false;
    Sender<zembops::JobMessage> tx;
    Receiver<JobControl> rx;

    std::vector<JobControl> controls() {
        std::vector<JobControl> out;
        JobControl c;
        while (rx.try_recv(c) == RecvStatus::Value) out.push_back(c);
        return out;
    }
};

zembops::StartFn fake_start(std::shared_ptr<FakeWorker> w) {
    return [w]() {
        auto [mtx, mrx] = make_channel<zembops::JobMessage>();
        auto [ctx, crx] = make_channel<JobControl>();
        w->started = true;
        w->tx = std::move(mtx);
        w->rx = std::move(crx);
        return zembops::JobHandle{std::move(mrx), std::move(ctx), "fake"};
    };
}

class Panels : public JobsTest {
protected:
    // Queues a fake job on the disk keys (it starts when they are free).
    std::shared_ptr<FakeWorker> add(std::vector<std::string> keys, std::string title = "job",
                                    zembops::JobKind kind = zembops::JobKind::Copy) {
        auto w = std::make_shared<FakeWorker>();
        enqueue_job(app, kind, std::move(title), std::move(keys), zembops::journal_info::None{}, fake_start(w));
        workers.push_back(w);
        return w;
    }
    Job& job(std::uint64_t id) {
        for (auto& j : jobs())
            if (j.id == id) return j;
        throw std::runtime_error("no job");
    }
    std::vector<std::uint64_t> order() {
        std::vector<std::uint64_t> out;
        for (const auto& j : jobs()) out.push_back(j.id);
        return out;
    }
    // Frames of the job panel alone (no logic step: the fake jobs stay as set); two, so
    // that a scroll bar that appears settles before the probe is read.
    void draw() {
        ui.tick([&] { panel_only(); });
        ui.tick([&] { panel_only(); });
    }
    void panel_only() {
        PanelRegion region = viewport_region();
        jobs_edge_panel(app, region);
    }
    // Draws first, so that the item is found where the current state puts it.
    bool click_panel(std::string_view name) {
        draw();
        ui.set_frame_body([&] { panel_only(); });
        return ui::test::probe_click(ui, name);
    }
    bool drawn(std::string_view name) { return ui::probe_last_frame().find(name) != nullptr; }
    // A click in the field, all of its text selected, then `text` typed over it.
    bool retype(std::string_view field, std::string_view text) {
        if (!click_panel(field)) return false;
        ui.key_press(GLFW_KEY_A, kModCtrl);
        ui.tick();
        ui.type_text(text);
        ui.tick();
        return true;
    }
    float panel_height(std::string_view name) {
        const ui::ProbeItem* it = item(name);
        return it != nullptr && it->size ? *it->size : -1.0f;
    }
    // The names of the icon buttons of a row, in drawing order.
    std::vector<std::string> row_buttons(std::uint64_t id) {
        std::vector<std::string> out;
        const std::string prefix = "queue_panel/job:" + std::to_string(id) + "/icon_button:";
        for (const auto& it : ui::probe_last_frame().items)
            if (it.name.starts_with(prefix) && it.name.find('/', prefix.size()) == std::string::npos)
                out.push_back(it.name.substr(prefix.size()));
        return out;
    }

    std::vector<std::shared_ptr<FakeWorker>> workers;
};

TEST_F(Panels, HeightsFollowTheNumberOfJobsAndTheQueueTakesThePlaceOfTheProgressPanel) {
    draw();
    EXPECT_FALSE(drawn("panel:progress_panel"));
    EXPECT_FALSE(drawn("panel:queue_panel"));
    const float progress[] = {100.0f, 184.0f, 268.0f, 268.8f};
    const float queue[] = {136.0f, 200.0f, 264.0f, 328.0f, 392.0f, 416.0f};
    for (std::size_t n = 1; n <= 6; ++n) {
        add({});
        app.queue_panel_visible = false;
        draw();
        if (n <= 4) {
            EXPECT_FLOAT_EQ(panel_height("panel:progress_panel"), progress[n - 1]) << n;
        }
        EXPECT_FALSE(drawn("panel:queue_panel"));
        app.queue_panel_visible = true;
        draw();
        EXPECT_FLOAT_EQ(panel_height("panel:queue_panel"), queue[n - 1]) << n;
        EXPECT_FALSE(drawn("panel:progress_panel"));
    }
    // The close button hides the queue panel; the progress panel shows from the next frame.
    ASSERT_TRUE(click_panel("queue_panel/icon_button:x"));
    EXPECT_FALSE(app.queue_panel_visible);
    draw();
    EXPECT_TRUE(drawn("panel:progress_panel"));
}

TEST_F(Panels, EveryStateOfTheOperationsPanelWithItsTexts) {
    auto running = add({});
    Job& r = job(1);
    r.files_total = 5;
    r.files_done = 2;
    r.current_item = "/src/x.bin";
    add({"/busy"});
    add({"/busy"});  // waits for /busy, which job 2 holds
    auto fin = add({});
    fin->tx.send(zembops::msg::ItemError{"/e/one", "first"});
    fin->tx.send(zembops::msg::ItemError{"/e/two", "second"});
    fin->tx.send(zembops::msg::Finished{8, 2});
    (void)zembops::take_job_messages(jobs());  // the panels are checked instead
    draw();
    EXPECT_EQ(item("progress_panel/job:1/title")->text, "job");
    EXPECT_EQ(item("progress_panel/job:1/job_number")->text, "#1");
    EXPECT_EQ(item("progress_panel/job:1/icon:copy")->tint, ui::theme_palette(true)[ui::kSlotAccent]);
    EXPECT_EQ(item("progress_panel/job:1/progress_bar")->text, "0.4000");
    EXPECT_EQ(item("progress_panel/job:1/files")->text, "2 / 5 file(s)");
    EXPECT_EQ(item("progress_panel/job:1/info")->text, "/src/x.bin");
    EXPECT_TRUE(drawn("progress_panel/job:1/icon_button:pause"));
    EXPECT_TRUE(drawn("progress_panel/job:1/button:Cancel"));
    EXPECT_TRUE(drawn("progress_panel/job:3/badge:waiting for /busy"));
    EXPECT_EQ(item("progress_panel/job:4/summary")->text, "Done with 2 error(s) out of 10 item(s).");
    EXPECT_EQ(item("progress_panel/job:4/op_errors/error")->text, "/e/one : first");
    EXPECT_EQ(item("progress_panel/job:4/op_errors/error#2")->text, "/e/two : second");
    EXPECT_TRUE(drawn("progress_panel/job:4/button:Close"));

    // Pause: the badge and the play button; the running row's info says paused.
    ASSERT_TRUE(click_panel("progress_panel/job:1/icon_button:pause"));
    EXPECT_TRUE(job(1).paused);
    draw();
    EXPECT_TRUE(drawn("progress_panel/job:1/badge:Paused"));
    EXPECT_TRUE(drawn("progress_panel/job:1/icon_button:play"));
    EXPECT_EQ(item("progress_panel/job:1/info")->text, "paused  -  /src/x.bin");
    // Cancel of a queued job removes it at once; Close dismisses a finished one.
    ASSERT_TRUE(click_panel("progress_panel/job:3/button:Cancel"));
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{1, 2, 4}));
    ui.mouse_move(item("panel:progress_panel")->center());
    ui.mouse_wheel(-20.0f);  // the finished job is at the bottom of the scroll area
    draw();
    ASSERT_TRUE(click_panel("progress_panel/job:4/button:Close"));
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{1, 2}));
    // Cancel of a running job asks its worker to stop and keeps the row.
    running->controls();
    ASSERT_TRUE(click_panel("progress_panel/job:1/button:Cancel"));
    const auto sent = running->controls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<zembops::ctl::Cancel>(sent[0]));
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(Panels, TheConflictButtonsAnswerARealConflict) {
    write_file(left_ / "a.txt", "new");
    write_file(left_ / "b.txt", "second new");
    write_file(right_ / "a.txt", "old");
    write_file(right_ / "b.txt", "second old");
    point_at(PaneSide::Left, "a.txt");
    tab(PaneSide::Left).selection.insert(left_ / "a.txt");
    tab(PaneSide::Left).selection.insert(left_ / "b.txt");
    start_copy_move(app, false);
    ASSERT_TRUE(panel_until([&] { return job(1).pending_conflict.has_value(); }));
    EXPECT_EQ(job(1).conflict_name, "a (2).txt") << "the field offers the next free name";
    draw();
    EXPECT_EQ(item("progress_panel/job:1/question")->text, "Already exists: " + (right_ / "a.txt").string());
    for (const char* b : {"Rename", "Replace", "Replace all", "Skip", "Skip all", "Cancel all"})
        EXPECT_TRUE(drawn(std::string("progress_panel/job:1/button:") + b)) << b;
    EXPECT_FALSE(drawn("progress_panel/job:1/progress_bar"));
    // Replace the first.
    ASSERT_TRUE(click_panel("progress_panel/job:1/button:Replace"));
    EXPECT_FALSE(job(1).pending_conflict.has_value());
    ASSERT_TRUE(panel_until([&] { return job(1).pending_conflict.has_value() || job(1).finished; }));
    ASSERT_TRUE(job(1).pending_conflict.has_value());
    EXPECT_EQ(job(1).conflict_name, "b (2).txt");
    // The second under a new name typed into the field.
    ASSERT_TRUE(click_panel("progress_panel/job:1/text_field:conflict_name"));
    ui.key_press(GLFW_KEY_A, kModCtrl);
    ui.tick();
    ui.type_text("b-copy.txt");
    ui.tick();
    EXPECT_EQ(job(1).conflict_name, "b-copy.txt");
    ASSERT_TRUE(click_panel("progress_panel/job:1/button:Rename"));
    ASSERT_TRUE(panel_until([&] { return job(1).finished; }));
    EXPECT_TRUE(job(1).errors.empty());
    EXPECT_EQ(itest::read_file(right_ / "a.txt"), "new");
    EXPECT_EQ(itest::read_file(right_ / "b.txt"), "second old");
    EXPECT_EQ(itest::read_file(right_ / "b-copy.txt"), "second new");
    draw();
    EXPECT_EQ(item("progress_panel/job:1/summary")->text, "Done: 2 item(s) processed.");
    EXPECT_EQ(item("progress_panel/job:1/icon:circle-check")->tint, ui::theme_palette(true)[ui::kSlotSuccess]);
}

TEST_F(Panels, RenameRefusesAClashingNameWithATextAndEnterInTheFieldRenames) {
    write_file(left_ / "a.txt", "new");
    write_file(right_ / "a.txt", "old");
    write_file(right_ / "a (2).txt", "taken");
    write_file(right_ / "b.txt", "other");
    point_at(PaneSide::Left, "a.txt");
    for (const bool queue_panel : {false, true}) {
        SCOPED_TRACE(queue_panel ? "queue panel" : "operations panel");
        app.queue_panel_visible = queue_panel;
        const std::string at = queue_panel ? "queue_panel/job:" : "progress_panel/job:";
        const std::uint64_t id = queue_panel ? 2 : 1;
        start_copy_move(app, false);
        ASSERT_TRUE(panel_until([&] { return !jobs().empty() && jobs().back().pending_conflict.has_value(); }));
        // "a (2).txt" is taken too: the next free one is offered, with no refusal.
        EXPECT_EQ(job(id).conflict_name, "a (3).txt");
        draw();
        EXPECT_FALSE(drawn(at + std::to_string(id) + "/rename_refusal"));
        // A name that clashes is refused with a text, and nothing is answered.
        for (const char* clash : {"a.txt", "b.txt"}) {
            job(id).conflict_name = clash;
            draw();
            EXPECT_EQ(item(at + std::to_string(id) + "/rename_refusal")->text,
                      "\"" + std::string(clash) + "\" already exists: choose another name");
            ASSERT_TRUE(click_panel(at + std::to_string(id) + "/button:Rename"));
            EXPECT_TRUE(job(id).pending_conflict.has_value()) << clash;
        }
        // A free name typed, then Enter in the field: renamed.
        ASSERT_TRUE(click_panel(at + std::to_string(id) + "/text_field:conflict_name"));
        ui.key_press(GLFW_KEY_A, kModCtrl);
        ui.tick();
        const std::string typed = queue_panel ? "a-queue.txt" : "a-ops.txt";
        ui.type_text(typed);
        ui.tick();
        EXPECT_FALSE(drawn(at + std::to_string(id) + "/rename_refusal"));
        ui.key_press(GLFW_KEY_ENTER);
        ui.tick();
        EXPECT_FALSE(job(id).pending_conflict.has_value()) << "Enter in the field did not answer";
        ASSERT_TRUE(panel_until([&] { return job(id).finished; }));
        EXPECT_EQ(itest::read_file(right_ / typed), "new");
        EXPECT_EQ(itest::read_file(right_ / "a.txt"), "old");
        EXPECT_EQ(itest::read_file(right_ / "a (2).txt"), "taken");
    }
}

// The folder is looked at once per name typed, not in every drawn frame: a file that
// takes the typed name afterwards shows no refusal while the name stays, and the answer
// looks again, refuses and shows why.
TEST_F(Panels, TheTypedNameIsCheckedOncePerNameAndAgainWhenAnswered) {
    write_file(left_ / "a.txt", "new");
    write_file(right_ / "a.txt", "old");
    point_at(PaneSide::Left, "a.txt");
    start_copy_move(app, false);
    ASSERT_TRUE(panel_until([&] { return job(1).pending_conflict.has_value(); }));
    const std::string refusal = "progress_panel/job:1/rename_refusal";
    ASSERT_TRUE(retype("progress_panel/job:1/text_field:conflict_name", "late.txt"));
    draw();
    EXPECT_FALSE(drawn(refusal));
    write_file(right_ / "late.txt", "came later");
    draw();
    draw();
    EXPECT_FALSE(drawn(refusal)) << "the folder was looked at again for the same name";
    ui.key_press(GLFW_KEY_ENTER);
    ui.tick();
    EXPECT_TRUE(job(1).pending_conflict.has_value()) << "a name taken since was answered";
    draw();
    EXPECT_EQ(item(refusal)->text, "\"late.txt\" already exists: choose another name");
    // Another name typed is checked at once.
    ASSERT_TRUE(retype("progress_panel/job:1/text_field:conflict_name", "other.txt"));
    draw();
    EXPECT_EQ(job(1).conflict_name, "other.txt");
    EXPECT_FALSE(drawn(refusal));
    ui.key_press(GLFW_KEY_ENTER);
    ui.tick();
    EXPECT_FALSE(job(1).pending_conflict.has_value());
    ASSERT_TRUE(panel_until([&] { return job(1).finished; }));
    EXPECT_EQ(itest::read_file(right_ / "other.txt"), "new");
    EXPECT_EQ(itest::read_file(right_ / "late.txt"), "came later");
}

TEST_F(Panels, TheConflictAnswersStayWholeInANarrowPanel) {
    for (const bool queue_panel : {false, true}) {
        SCOPED_TRACE(queue_panel ? "queue panel" : "operations panel");
        app.queue_panel_visible = queue_panel;
        auto w = add({});
        w->tx.send(zembops::msg::Conflict{"/d/a-rather-long-name-for-the-row.txt"});
        (void)zembops::take_job_messages(jobs());  // the panels are checked instead
        const std::string at =
            (queue_panel ? "queue_panel/job:" : "progress_panel/job:") + std::to_string(jobs().back().id) + "/button:";
        const std::vector<const char*> answers =
            queue_panel
                ? std::vector<const char*>{"Replace", "Skip", "Rename"}
                : std::vector<const char*>{"Rename", "Replace", "Replace all", "Skip", "Skip all", "Cancel all"};
        // The buttons' whole widths in a wide window, then in the narrowest window the
        // settings allow (760 pixels) at the 175 % zoom: as wide as 434 pixels at 100 %.
        ui.set_display_size(ImVec2(1440, 880));
        draw();
        std::vector<float> whole;
        for (const char* b : answers) whole.push_back(item(at + b)->rect.z);
        ui.set_display_size(ImVec2(434, 480));
        draw();
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const ui::ProbeItem* it = item(at + answers[i]);
            ASSERT_NE(it, nullptr) << answers[i];
            EXPECT_TRUE(it->visible) << answers[i];
            EXPECT_EQ(it->rect.z, whole[i]) << answers[i] << " is cut";
            EXPECT_EQ(it->rect.w, item(at + answers.front())->rect.w) << answers[i] << " is cut";
            EXPECT_GE(it->rect.w, 26.0f) << answers[i] << " is cut";
        }
        ASSERT_TRUE(click_panel(at + answers.back()));
        EXPECT_FALSE(jobs().back().pending_conflict.has_value());
    }
}

TEST_F(Panels, AnEmptiedRenameFieldIsSentAndAnAnswerToAnEndedWorkerOnlyClearsTheQuestion) {
    auto w = add({});
    w->tx.send(zembops::msg::Conflict{"/d/a.txt"});
    (void)zembops::take_job_messages(jobs());  // the panels are checked instead
    job(1).conflict_name.clear();
    draw();
    ASSERT_TRUE(click_panel("progress_panel/job:1/button:Rename"));
    auto sent = w->controls();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<zembops::ctl::Rename>(sent[0]));
    EXPECT_EQ(std::get<zembops::ctl::Rename>(sent[0]).new_name, "");
    EXPECT_FALSE(job(1).pending_conflict.has_value());
    // The worker is gone (cancelled meanwhile): the answer is lost, the question cleared.
    w->tx.send(zembops::msg::Conflict{"/d/b.txt"});
    (void)zembops::take_job_messages(jobs());  // the panels are checked instead
    w->rx = Receiver<JobControl>();
    draw();
    ASSERT_TRUE(click_panel("progress_panel/job:1/button:Skip all"));
    EXPECT_FALSE(job(1).pending_conflict.has_value());
}

// A Rename answer whose name a system of drives cannot hold as written ("nul.txt", a dot at
// its end) is refused there with the rule, and the question stays for another answer; a
// '/'-separated system takes such names, so the answer goes to the worker.
TEST_F(Panels, ARenameAnswerTheFolderCannotHoldIsRefusedWithTheRule) {
    auto w = add({});
    w->tx.send(zembops::msg::Conflict{"/d/a.txt"});
    (void)zembops::take_job_messages(jobs());  // the panels are checked instead
    for (const char* name : {"nul.txt", "a.txt.", "a?.txt"}) {
        SCOPED_TRACE(name);
        app.dialog.reset();
        job(1).conflict_name = name;
        draw();
        ASSERT_TRUE(click_panel("progress_panel/job:1/button:Rename"));
        const auto sent = w->controls();
        if (kLocalPathSyntax == PathSyntax::Slash) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(std::get<zembops::ctl::Rename>(sent[0]).new_name, name);
            w->tx.send(zembops::msg::Conflict{"/d/a.txt"});  // asked again, as a worker would
            (void)zembops::take_job_messages(jobs());        // the panels are checked instead
            continue;
        }
        EXPECT_TRUE(sent.empty());
        EXPECT_TRUE(job(1).pending_conflict.has_value());
        ASSERT_TRUE(app.dialog.has_value());
        const auto* message = std::get_if<dialog::Message>(&*app.dialog);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->title, "Cannot rename");
        EXPECT_EQ(message->message, std::string("\"") + name +
                                        "\" is not a valid name: a name cannot hold \\ / : * ? \" < > | nor end "
                                        "with a dot or a space, nor be a device name such as CON or NUL");
    }
}

TEST_F(Panels, TheTrashQuestionIsAnsweredFromEitherPanel) {
    auto w = add({}, "Moving to Recycle Bin", zembops::JobKind::Delete);
    w->tx.send(zembops::msg::TrashFailed{"/ro/x", "Read-only file system (os error 30)"});
    (void)zembops::take_job_messages(jobs());  // the panels are checked instead
    draw();
    EXPECT_EQ(item("progress_panel/job:1/question")->text,
              "Cannot move to Recycle Bin: /ro/x (Read-only file system (os error 30))");
    EXPECT_TRUE(drawn("progress_panel/job:1/icon:trash-2"));
    ASSERT_TRUE(click_panel("progress_panel/job:1/button:Delete permanently (all)"));
    auto sent = w->controls();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<zembops::ctl::TrashAnswer>(sent[0]));
    EXPECT_EQ(std::get<zembops::ctl::TrashAnswer>(sent[0]).choice, zembops::TrashChoice::DeletePermanentlyAll);
    EXPECT_FALSE(job(1).pending_trash_question.has_value());

    w->tx.send(zembops::msg::TrashFailed{"/ro/y", "denied"});
    (void)zembops::take_job_messages(jobs());  // the panels are checked instead
    app.queue_panel_visible = true;
    draw();
    for (const char* b : {"Delete permanently", "Delete permanently (all)", "Skip", "Skip all"})
        EXPECT_TRUE(drawn(std::string("queue_panel/job:1/button:") + b)) << b;
    EXPECT_FALSE(drawn("queue_panel/job:1/button:Cancel all"));
    EXPECT_EQ(row_buttons(1), (std::vector<std::string>{"x"})) << "a question leaves only x";
    ASSERT_TRUE(click_panel("queue_panel/job:1/button:Skip all"));
    sent = w->controls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<zembops::ctl::TrashAnswer>(sent[0]).choice, zembops::TrashChoice::SkipAll);
    EXPECT_FALSE(job(1).pending_trash_question.has_value());
}

TEST_F(Panels, QueueRowsShowTheButtonsOfTheirState) {
    app.queue_panel_visible = true;
    add({"/d"});       // 1 running
    add({"/d"});       // 2 queued
    auto q = add({});  // 3 running with a question
    q->tx.send(zembops::msg::Conflict{"/d/c.txt"});
    auto f = add({});  // 4 finished
    f->tx.send(zembops::msg::Finished{3, 0});
    (void)zembops::take_job_messages(jobs());  // the panels are checked instead
    draw();
    EXPECT_EQ(row_buttons(1), (std::vector<std::string>{"pause", "x"}));
    EXPECT_EQ(row_buttons(2), (std::vector<std::string>{"chevron-up", "chevron-down", "play", "x"}));
    EXPECT_EQ(row_buttons(3), (std::vector<std::string>{"x"}));
    EXPECT_EQ(row_buttons(4), (std::vector<std::string>{"x"}));
    EXPECT_TRUE(drawn("queue_panel/job:2/badge:waiting for /d"));
    for (const char* b : {"Replace", "Skip", "Rename"})
        EXPECT_TRUE(drawn(std::string("queue_panel/job:3/button:") + b));
    EXPECT_FALSE(drawn("queue_panel/job:3/button:Replace all"));
    EXPECT_EQ(item("queue_panel/counts")->text, "2 running \u00b7 1 waiting");
    EXPECT_TRUE(drawn("queue_panel/badge:One at a time per disk"));
    EXPECT_EQ(item("queue_panel/total")->text, "total remaining 0 B");
    // x on a finished row leaves it in place.
    ASSERT_TRUE(click_panel("queue_panel/job:4/icon_button:x"));
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    // The conflict answered from the queue panel.
    ASSERT_TRUE(click_panel("queue_panel/job:3/button:Replace"));
    EXPECT_FALSE(job(3).pending_conflict.has_value());
    EXPECT_TRUE(std::holds_alternative<zembops::ctl::Replace>(q->controls().at(0)));
    // Start now runs a waiting job although its disk is busy.
    ASSERT_TRUE(click_panel("queue_panel/job:2/icon_button:play"));
    EXPECT_TRUE(workers[1]->started);
    EXPECT_TRUE(job(2).handle.has_value());
    EXPECT_FALSE(job(2).waiting_text.has_value());
}

TEST_F(Panels, MovingTheFirstQueuedJobUpDoesNothingAndDoesNotSchedule) {
    app.queue_panel_visible = true;
    add({"/d"});  // 1 running
    add({"/d"});  // 2 queued
    add({"/d"});  // 3 queued
    // The holder ends without a scheduling pass: a pass would now start job 2.
    job(1).finished = true;
    draw();
    ASSERT_TRUE(click_panel("queue_panel/job:2/icon_button:chevron-up"));
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_FALSE(workers[1]->started);
    ASSERT_TRUE(click_panel("queue_panel/job:3/icon_button:chevron-down"));
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_FALSE(workers[1]->started);
    // A real move reschedules: the job now first gets the free disk.
    ASSERT_TRUE(click_panel("queue_panel/job:3/icon_button:chevron-up"));
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{1, 3, 2}));
    EXPECT_TRUE(workers[2]->started);
    EXPECT_FALSE(workers[1]->started);
}

TEST_F(Panels, MovingSkipsOverStartedAndFinishedJobs) {
    app.queue_panel_visible = true;
    auto a = add({"/d"});  // A running
    add({"/d"});           // B queued
    auto c = add({});      // C finished
    c->tx.send(zembops::msg::Finished{1, 0});
    (void)zembops::take_job_messages(jobs());  // the panels are checked instead
    add({"/d"});                               // D queued
    draw();
    ASSERT_TRUE(click_panel("queue_panel/job:4/icon_button:chevron-up"));
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{1, 4, 3, 2}));
    EXPECT_FALSE(workers[1]->started);
    EXPECT_FALSE(workers[3]->started);
    EXPECT_EQ(job(4).waiting_text, std::optional<std::string>("/d"));
}

TEST_F(Panels, PauseAllThenResumeAll) {
    app.queue_panel_visible = true;
    auto a = add({});
    auto b = add({});
    zembops::pause_resume_job(jobs(), 1);
    a->controls();
    draw();
    ASSERT_TRUE(drawn("queue_panel/button:Pause all"));
    ASSERT_TRUE(click_panel("queue_panel/button:Pause all"));
    EXPECT_TRUE(job(1).paused);
    EXPECT_TRUE(job(2).paused);
    EXPECT_TRUE(a->controls().empty());
    EXPECT_TRUE(std::holds_alternative<zembops::ctl::Pause>(b->controls().at(0)));
    draw();
    EXPECT_FALSE(drawn("queue_panel/button:Pause all"));
    ASSERT_TRUE(click_panel("queue_panel/button:Resume all"));
    EXPECT_FALSE(job(1).paused);
    EXPECT_FALSE(job(2).paused);
    EXPECT_TRUE(std::holds_alternative<zembops::ctl::Resume>(a->controls().at(0)));
    EXPECT_TRUE(std::holds_alternative<zembops::ctl::Resume>(b->controls().at(0)));
}

TEST_F(Panels, StartNowOnAJobAlreadyStartedDoesNothing) {
    auto a = add({});
    const auto before = job(1).started_at;
    clock.advance(5s);
    QueuePanelActions actions;
    actions.start_ids = {1, 99};
    apply_queue_panel_actions(app, std::move(actions));
    EXPECT_EQ(job(1).started_at, before);
    // Its channels are the ones it started with.
    job(1).handle->control.send(zembops::ctl::Pause{});
    EXPECT_EQ(a->controls().size(), 1u);
}

TEST_F(Panels, ClearFinishedKeepsTheOthersInOrder) {
    app.queue_panel_visible = true;
    add({"/d"});       // 1 running
    auto b = add({});  // 2 finished
    add({"/d"});       // 3 queued
    auto d = add({});  // 4 finished
    add({});           // 5 running
    b->tx.send(zembops::msg::Finished{1, 0});
    d->tx.send(zembops::msg::Cancelled{});
    (void)zembops::take_job_messages(jobs());  // the panels are checked instead
    draw();
    ASSERT_TRUE(click_panel("queue_panel/button:Clear finished"));
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{1, 3, 5}));
}

TEST_F(Panels, TheQueuePanelsFrenchTexts) {
    ui_language_flag = 0;
    app.queue_panel_visible = true;
    add({"/d"});
    add({"/d"});
    draw();
    EXPECT_EQ(item("queue_panel/counts")->text, "1 en cours \u00b7 1 en attente");
    EXPECT_TRUE(drawn("queue_panel/badge:Une seule a la fois par disque"));
    EXPECT_TRUE(drawn("queue_panel/button:Vider les terminees"));
    EXPECT_TRUE(drawn("queue_panel/button:Tout suspendre"));
    EXPECT_TRUE(drawn("queue_panel/job:2/badge:en attente de /d"));
    EXPECT_EQ(item("queue_panel/title")->text, "Operations");
    ui_language_flag = 1;
}

}  // namespace
}  // namespace tf::jobs_test
