#pragma once
// Shared pieces of the zembops benchmarks: test data made once per run in a temporary
// folder (removed at exit), the command-line tools a user compares with run as child
// processes (timed, and alternated with the program's own command), and a synchronous
// run of the copy/move worker.
//
// Sizes: TF_BENCH_MIB (default 1024) for the large file, TF_BENCH_SMALL_FILES (default
// 20000, of 40 B to 3 KB, spread over 45 folders) for the small-file tree.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "zembops/copy_move.h"
#include "zembops/job_protocol.h"

extern char** environ;

namespace zb {

namespace fs = std::filesystem;

inline std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    return std::strtoull(v, nullptr, 10);
}

// The pairs an alternated benchmark runs: TF_BENCH_PAIRS when set (a long remote case
// taken with fewer), `fallback` otherwise.
inline benchmark::IterationCount pair_count(benchmark::IterationCount fallback) {
    return static_cast<benchmark::IterationCount>(env_number("TF_BENCH_PAIRS", static_cast<std::uint64_t>(fallback)));
}

inline std::uint64_t large_file_bytes() { return env_number("TF_BENCH_MIB", 1024) << 20; }
inline std::uint64_t small_file_count() { return env_number("TF_BENCH_SMALL_FILES", 20000); }

// The benchmark's own temporary folder, made on first use and removed at exit (by the
// destructor of the static that holds it).
inline const fs::path& bench_root() {
    struct Root {
        fs::path path;
        Root() {
            std::string tmpl = (fs::temp_directory_path() / "zembops-bench-XXXXXX").string();
            char* p = ::mkdtemp(tmpl.data());
            path = p ? fs::path(p) : fs::temp_directory_path() / "zembops-bench";
            fs::create_directories(path);
        }
        ~Root() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static Root root;
    return root.path;
}

// Writes `bytes` pseudo-random bytes (incompressible, not sparse) from `seed` to `p`.
inline void write_random_file(const fs::path& p, std::uint64_t bytes, std::uint64_t seed) {
    std::ofstream out(p, std::ios::binary);
    std::mt19937_64 rng(seed);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    for (std::uint64_t done = 0; done < bytes; done += 1 << 20) {
        for (auto& w : block) w = rng();
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min<std::uint64_t>(1 << 20, bytes - done)));
    }
}

// A file of large_file_bytes() pseudo-random bytes.
inline fs::path large_file() {
    static fs::path f = [] {
        fs::path p = bench_root() / "large.bin";
        write_random_file(p, large_file_bytes(), 42);
        return p;
    }();
    return f;
}

// 45 folders holding small_file_count() files of 40 B to 3 KB in all.
inline fs::path small_tree() {
    static fs::path root = [] {
        constexpr std::uint64_t kFolders = 45;
        fs::path r = bench_root() / "small";
        std::mt19937 rng(7);
        std::string data(3072, 'x');
        for (auto& c : data) c = static_cast<char>(rng());
        const std::uint64_t n = small_file_count();
        for (std::uint64_t i = 0; i < n; ++i) {
            fs::path dir = r / ("folder" + std::to_string(i % kFolders));
            if (i < kFolders) fs::create_directories(dir);
            std::ofstream out(dir / ("file" + std::to_string(i) + ".dat"), std::ios::binary);
            out.write(data.data(), 40 + static_cast<std::streamsize>(rng() % (3072 - 40 + 1)));
        }
        return r;
    }();
    return root;
}

// The bytes of the files under `root`, or of `root` itself when it is a file.
inline std::uint64_t tree_bytes(const fs::path& root) {
    if (fs::is_regular_file(root)) return fs::file_size(root);
    std::uint64_t total = 0;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

// The wall time of one whole process and the CPU time (user and system, all its threads)
// it used, in milliseconds.
struct ProcessTimes {
    double wall_ms = 0;
    double cpu_ms = 0;
};

// Where a started program runs and what it gets: its standard output into `out`, in the
// folder `cwd` (empty: this process's own).
struct SpawnPlace {
    std::string out = "/dev/null";
    std::string cwd;
};

// Runs a program (looked up in PATH, no shell between); its wall and CPU times, nothing
// when it could not start or did not exit with 0. `usage`, when given, receives the
// child's resource use (its max RSS among them).
inline std::optional<ProcessTimes> run_measured(const std::vector<std::string>& argv, const SpawnPlace& place,
                                                struct rusage* usage = nullptr) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, place.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!place.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, place.cwd.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return std::nullopt;
    int status = 0;
    struct rusage own {};
    if (wait4(pid, &status, 0, &own) < 0) return std::nullopt;
    const auto t1 = std::chrono::steady_clock::now();
    if (usage != nullptr) *usage = own;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
    return ProcessTimes{std::chrono::duration<double, std::milli>(t1 - t0).count(),
                        ms(own.ru_utime) + ms(own.ru_stime)};
}

inline std::optional<ProcessTimes> run_measured(const std::vector<std::string>& argv,
                                                const std::string& out = "/dev/null") {
    return run_measured(argv, SpawnPlace{out, {}});
}

// Runs a program with its output thrown away; true on exit code 0.
inline bool run_tool(const std::vector<std::string>& argv, struct rusage* usage = nullptr) {
    return run_measured(argv, SpawnPlace{}, usage).has_value();
}

// As run_measured, the wall time alone.
inline std::optional<double> run_timed(const std::vector<std::string>& argv, const std::string& out = "/dev/null") {
    auto t = run_measured(argv, out);
    if (!t) return std::nullopt;
    return t->wall_ms;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The program and its anchor started in turn, A B then B A, one pair per iteration, so
// that both meet the same machine load; `prepare` runs untimed before each start. The
// iteration time (manual) is the program's; the counters are both medians in milliseconds,
// their ratio (the program's over the anchor's), the same for the CPU time of each whole
// process (cpu_ms, cpu_ratio), the median of each pair's own ratio of wall times
// (pair_ratio: a slower spell of the machine then weighs on both sides of the pairs it
// meets) and the load average at the start and at the end. `program_made`, when given, is
// asked (untimed) right after each run of the program, before the next `prepare`, whether
// the program's output is whole; a no ends the benchmark with an error.
inline void alternate(benchmark::State& state, const std::vector<std::string>& program,
                      const std::vector<std::string>& anchor, const std::function<void()>& prepare = {},
                      const std::function<bool()>& program_made = {}) {
    double load[1] = {0};
    getloadavg(load, 1);
    std::vector<double> p, a, pc, ac;
    bool program_first = true;
    bool whole = true;
    auto one = [&](const std::vector<std::string>& argv) {
        if (prepare) prepare();
        auto t = run_measured(argv);
        if (t && &argv == &program && program_made && !program_made()) whole = false;
        return t;
    };
    for (auto _ : state) {
        std::optional<ProcessTimes> tp, ta;
        if (program_first) {
            tp = one(program);
            ta = one(anchor);
        } else {
            ta = one(anchor);
            tp = one(program);
        }
        program_first = !program_first;
        if (!tp || !ta) {
            state.SkipWithError("a run failed");
            return;
        }
        if (!whole) {
            state.SkipWithError("the program's output is not whole");
            return;
        }
        state.SetIterationTime(tp->wall_ms / 1000.0);
        p.push_back(tp->wall_ms);
        a.push_back(ta->wall_ms);
        pc.push_back(tp->cpu_ms);
        ac.push_back(ta->cpu_ms);
    }
    const double pm = median(p), am = median(a), pcm = median(pc), acm = median(ac);
    state.counters["program_ms"] = pm;
    state.counters["anchor_ms"] = am;
    state.counters["ratio"] = am > 0 ? pm / am : 0.0;
    state.counters["program_cpu_ms"] = pcm;
    state.counters["anchor_cpu_ms"] = acm;
    state.counters["cpu_ratio"] = acm > 0 ? pcm / acm : 0.0;
    std::vector<double> pairs;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (a[i] > 0) pairs.push_back(p[i] / a[i]);
    state.counters["pair_ratio"] = median(pairs);
    state.counters["load"] = load[0];
    getloadavg(load, 1);
    state.counters["load_end"] = load[0];
}

// Runs the copy/move worker on this thread; returns the number of item errors.
inline std::uint64_t run_transfer(const zembops::TransferRequest& req) {
    auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    zembops::JobReporter r(std::move(mtx));
    zembops::transfer_job(req, r, crx);
    return r.errors_sent();
}

// Writes back every dirty page of the file system that holds `p` (or its nearest folder
// that exists), and of no other.
inline void sync_file_system_of(fs::path p) {
    std::error_code ec;
    while (!p.empty() && !fs::exists(p, ec) && p.has_parent_path() && p.parent_path() != p) p = p.parent_path();
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

// Removes a benchmark output and writes back the dirty pages of its file system, so that
// the next iteration does not pay for the previous one's writeback.
inline void clean_output(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
    sync_file_system_of(p);
}

}  // namespace zb
