// Trash of a large selection in the whole program, headless: the App as the program makes
// it (app_create, the folder watcher and the listing workers included) in a real toolkit
// context fed synthetic input, its logic and UI steps run frame after frame. The left pane
// shows a folder of TF_BENCH_TRASH_FILES (default 10,000) small files, Ctrl+A selects them
// all and F8 opens the confirmation. Timed:
// - the trash: from the press on "Recycle bin" to the end of the frame in which the job is
//   finished (the frame whose job panel says "Done");
// - the undo: from the Ctrl+Z press to the end of the frame in which the restore job is
//   finished, every file back (checked byte for byte afterwards, untimed).
// Beside them, in the same iterations and in turn (A B then B A), `gio trash` given the
// same number of like files. Every run gets freshly made files and an empty trash;
// XDG_DATA_HOME points into the benchmark's temporary folder (the same file system), so
// that both sides rename into a home trash. Counters: the medians in milliseconds, the
// ratios trash / gio trash and undo / trash, the frames drawn, and the load at the start.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/config_read.h"
#include "gui/toolkit_start.h"
#include "headless_ui.h"
#include "support/listing_wait.h"
#include "support/ui_driver.h"
#include "ui/key_events.h"
#include "ui/texture.h"
#include "ui/ui_probe.h"
#include "util/lang.h"
#include "zembops_bench_util.h"

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t file_count() { return zb::env_number("TF_BENCH_TRASH_FILES", 10000); }

// The bytes of file i: its own, so that a restore that swapped two files is seen.
std::string file_bytes(std::uint64_t i) { return "contents of selected file " + std::to_string(i) + "\n"; }
zb::fs::path file_path(const zb::fs::path& folder, std::uint64_t i) {
    return folder / ("selected file " + std::to_string(i) + ".txt");
}

// A fresh folder of file_count() small files and an empty data folder for the trash,
// XDG_DATA_HOME pointed at it.
zb::fs::path make_selection(const std::string& side) {
    const auto folder = zb::bench_root() / ("e2e-" + side);
    const auto data = zb::bench_root() / ("e2e-data-" + side);
    zb::clean_output(folder);
    zb::clean_output(data);
    zb::fs::create_directories(folder);
    zb::fs::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    for (std::uint64_t i = 0; i < file_count(); ++i) {
        const std::string bytes = file_bytes(i);
        int fd = ::open(file_path(folder, i).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        const bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        if (!whole) break;
    }
    ::sync();
    return folder;
}

std::uint64_t entries_in(const zb::fs::path& folder) {
    std::uint64_t n = 0;
    std::error_code ec;
    for (auto it = zb::fs::directory_iterator(folder, ec); !ec && it != zb::fs::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

bool all_trashed(const zb::fs::path& folder, const std::string& side) {
    return entries_in(folder) == 0 &&
           entries_in(zb::bench_root() / ("e2e-data-" + side) / "Trash/files") == file_count();
}

bool all_back_byte_exact(const zb::fs::path& folder) {
    if (entries_in(folder) != file_count()) return false;
    for (std::uint64_t i = 0; i < file_count(); ++i) {
        const auto p = file_path(folder, i);
        const std::string want = file_bytes(i);
        std::string got(want.size() + 1, '\0');
        int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const ssize_t n = ::read(fd, got.data(), got.size());
        ::close(fd);
        if (n != static_cast<ssize_t>(want.size()) || got.compare(0, want.size(), want) != 0) return false;
    }
    return true;
}

// The program: one App per run, made as the program makes it, and the frames it draws.
class ProgramRun {
public:
    explicit ProgramRun(tf::test::UiDriver& ui, const zb::fs::path& folder) : ui_(ui) {
        tf::AppConfig c = tf::app_config_default();
        tf::force_session_slots(c);
        c.left_path = folder.string();
        c.right_path = zb::bench_root().string();
        c.lang = tf::Lang::En;
        c.hide_about_on_startup = true;
        tf::ui_language_flag = static_cast<std::uint8_t>(tf::Lang::En);
        app_ = tf::app_create(c, false, std::nullopt);
        ok_ = tf::test::pump_until_installed(app_->panes);
        tf::toolkit_start(*app_);
        ui_.set_frame_body([this] {
            tf::app_logic_frame(*app_);
            tf::app_ui_frame(*app_);
            ++frames_;
        });
        ui_.ticks(3);
    }
    ~ProgramRun() {
        ui_.set_frame_body({});
        tf::app_on_exit(*app_);
        app_.reset();
        tf::toolkit_end();
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Every row selected and the confirmation open, the pointer on its "Recycle bin"
    // button; false when something did not come.
    bool open_confirmation() {
        if (!ok_) return false;
        ui_.key_press(GLFW_KEY_A, tf::kModCtrl);
        ui_.tick();
        ui_.key_press(GLFW_KEY_F8);
        tf::ui::probe_enable(true);
        tf::ui::probe_reset();
        // The dialog fits its size in its first frames: its button is where two frames in
        // a row put it.
        std::optional<ImVec2> at, before;
        for (int i = 0; i < 30 && !at; ++i) {
            ui_.tick();
            const tf::ui::ProbeItem* b = tf::ui::probe_last_frame().find("modal/button:Recycle bin");
            const std::optional<ImVec2> now = b ? std::optional<ImVec2>(b->center()) : std::nullopt;
            if (now && before && now->x == before->x && now->y == before->y) at = now;
            before = now;
        }
        tf::ui::probe_enable(false);
        if (!at) return false;
        button_ = *at;
        ui_.mouse_move(button_);
        ui_.ticks(2);  // hovered, as a real pointer is before it presses
        return app_->dialog.has_value();
    }

    // The job of that kind, once there is one.
    const zembops::Job* job_of(zembops::JobKind kind) const {
        for (const auto& j : app_->job_queue.jobs)
            if (j.kind == kind) return &j;
        return nullptr;
    }
    // Frames until the job of that kind is finished (bounded); false when it never was, or
    // ended with an error or a cancel.
    bool frames_until_done(zembops::JobKind kind) {
        const auto limit = Clock::now() + std::chrono::minutes(2);
        while (Clock::now() < limit) {
            ui_.tick();
            if (const zembops::Job* j = job_of(kind); j && j->finished) return j->errors.empty() && !j->cancelled;
        }
        return false;
    }
    // The press on the button, then frames until the job's end; milliseconds.
    std::optional<double> trash() {
        frames_ = 0;
        const auto t0 = Clock::now();
        ui_.click(button_);
        if (!frames_until_done(zembops::JobKind::Delete)) return std::nullopt;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        trash_frames_ = frames_;
        return ms;
    }
    // Ctrl+Z, then frames until the restore job's end; milliseconds.
    std::optional<double> undo() {
        ui_.mouse_move(ImVec2(2, 2));
        ui_.tick();
        frames_ = 0;
        const auto t0 = Clock::now();
        ui_.key_press(GLFW_KEY_Z, tf::kModCtrl);
        if (!frames_until_done(zembops::JobKind::Restore)) return std::nullopt;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        undo_frames_ = frames_;
        return ms;
    }
    std::uint64_t trash_frames() const { return trash_frames_; }
    std::uint64_t undo_frames() const { return undo_frames_; }

private:
    tf::test::UiDriver& ui_;
    std::unique_ptr<tf::App> app_;
    bool ok_ = false;
    ImVec2 button_{};
    std::uint64_t frames_ = 0, trash_frames_ = 0, undo_frames_ = 0;
};

void BM_TrashSelectionEndToEnd(benchmark::State& state) {
    ::setenv("XDG_DATA_DIRS", "/nonexistent-tf-bench", 1);  // no shell icons: every row draws its own
    ::setenv("HOME", (zb::bench_root() / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (zb::bench_root() / "config").c_str(), 1);
    zb::fs::create_directories(zb::bench_root() / "home");
    tf::bench::IdTextures textures;
    tf::ui::set_texture_factory(&textures);
    tf::test::UiDriver ui;

    double load[1] = {0};
    getloadavg(load, 1);
    std::vector<double> program, gio, undo, frames, undo_frames;
    bool program_first = true;
    auto program_side = [&]() -> bool {
        const auto folder = make_selection("program");
        ProgramRun run(ui, folder);
        if (!run.open_confirmation()) {
            state.SkipWithError("the confirmation did not open");
            return false;
        }
        const auto t = run.trash();
        if (!t || !all_trashed(folder, "program")) {
            state.SkipWithError("the trash failed");
            return false;
        }
        const auto u = run.undo();
        if (!u || !all_back_byte_exact(folder)) {
            state.SkipWithError("the undo failed");
            return false;
        }
        program.push_back(*t);
        undo.push_back(*u);
        frames.push_back(static_cast<double>(run.trash_frames()));
        undo_frames.push_back(static_cast<double>(run.undo_frames()));
        return true;
    };
    auto gio_side = [&]() -> bool {
        const auto folder = make_selection("gio");
        std::vector<std::string> argv{"gio", "trash"};
        for (std::uint64_t i = 0; i < file_count(); ++i) argv.push_back(file_path(folder, i).string());
        const auto t = zb::run_timed(argv);
        if (!t || !all_trashed(folder, "gio")) {
            state.SkipWithError("gio trash failed");
            return false;
        }
        gio.push_back(*t);
        return true;
    };
    for (auto _ : state) {
        const bool ok = program_first ? program_side() && gio_side() : gio_side() && program_side();
        if (!ok) break;
        program_first = !program_first;
        state.SetIterationTime(program.back() / 1000.0);
    }
    tf::ui::set_texture_factory(nullptr);
    ::unsetenv("XDG_DATA_HOME");
    if (program.empty() || gio.empty()) return;
    const double pm = zb::median(program), gm = zb::median(gio), um = zb::median(undo);
    state.counters["trash_ms"] = pm;
    state.counters["gio_trash_ms"] = gm;
    state.counters["trash_ratio"] = gm > 0 ? pm / gm : 0.0;
    state.counters["undo_ms"] = um;
    state.counters["undo_ratio"] = pm > 0 ? um / pm : 0.0;
    state.counters["trash_frames"] = zb::median(frames);
    state.counters["undo_frames"] = zb::median(undo_frames);
    state.counters["load"] = load[0];
}

}  // namespace

BENCHMARK(BM_TrashSelectionEndToEnd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
