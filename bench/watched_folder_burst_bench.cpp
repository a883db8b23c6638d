// A burst of new files in a folder a pane shows, seen through the real folder watcher
// (inotify): the logic step runs about every 5 ms, as the window's frames do, while the
// files are made and for 3 s after. Counted: the pane's background listings started,
// those started while the burst ran (changes settle after 0.4 s of quiet, or 2 s after
// the first, so a burst shorter than 2 s gives one listing), the installs that changed
// the rows, and whether every new row came. Size: TF_BENCH_BURST_FILES (default 10000).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/config_read.h"
#include "app/window_state.h"
#include "pane/listing.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "zembops_bench_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::uint64_t burst_files() { return zb::env_number("TF_BENCH_BURST_FILES", 10000); }

// The program's config and data folders under `root`, restored afterwards.
class EnvScope {
public:
    explicit EnvScope(const fs::path& root) {
        for (const char* n : kNames) {
            const char* v = std::getenv(n);
            saved_.emplace_back(v ? std::optional<std::string>(v) : std::nullopt);
            ::setenv(n, (root / n).c_str(), 1);
            fs::create_directories(root / n);
        }
    }
    ~EnvScope() {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) ::setenv(kNames[i], saved_[i]->c_str(), 1);
            else ::unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    std::vector<std::optional<std::string>> saved_;
};

void BM_WatchedFolderBurst(benchmark::State& state) {
    const std::uint64_t n = burst_files();
    for (auto _ : state) {
        tf::test::TempDir tmp;
        EnvScope env(tmp.path());
        const fs::path shown = tmp.path() / "shown", other = tmp.path() / "other";
        fs::create_directories(shown);
        fs::create_directories(other);
        tf::AppConfig c = tf::app_config_default();
        c.left_path = shown.string();
        c.right_path = other.string();
        c.hide_about_on_startup = true;
        std::unique_ptr<tf::App> app = tf::app_create(c, false, std::nullopt);
        tf::set_main_window_hidden(false);
        tf::app_logic_frame(*app);
        if (!app->folder_refresh.watched_folders.contains(shown)) {
            state.SkipWithError("the folder is not watched");
            return;
        }
        // A background listing taken in stamps the pane's record with its time.
        auto taken_at = [&] {
            const auto& b = app->folder_refresh.background_listings[0];
            return b ? b->at : tf::Instant{};
        };
        int listings = 0, during_burst = 0;
        tf::Instant last_taken = taken_at();
        const std::uint64_t generation = tf::active_tab(app->panes[0]).listing_generation;
        auto last_step = Clock::now();
        auto step = [&](bool in_burst) {
            tf::app_logic_frame(*app);
            if (taken_at() != last_taken) {
                last_taken = taken_at();
                ++listings;
                if (in_burst) ++during_burst;
            }
            last_step = Clock::now();
        };
        const auto t0 = Clock::now();
        for (std::uint64_t i = 0; i < n; ++i) {
            const int fd = ::open((shown / ("burst_" + std::to_string(i) + ".txt")).c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
            if (Clock::now() - last_step >= 5ms) step(true);
        }
        const double burst_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const auto quiet_end = Clock::now() + 3s;
        while (Clock::now() < quiet_end) {
            step(false);
            std::this_thread::sleep_for(5ms);
        }
        const tf::Tab& tab = tf::active_tab(app->panes[0]);
        if (tab.entries.size() != n + 1) state.SkipWithError("the pane does not show every new file");
        state.counters["listings"] = listings;
        state.counters["installs"] = static_cast<double>(tab.listing_generation - generation);
        state.counters["listings_in_burst"] = during_burst;
        state.counters["burst_ms"] = burst_ms;
        app.reset();
    }
}
BENCHMARK(BM_WatchedFolderBurst)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
