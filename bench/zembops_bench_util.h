#pragma once
// Shared pieces of the zembops benchmarks: test data made once per run in a temporary
// folder (removed at exit), the command-line tools a user compares with run as child
// processes, and a synchronous run of the copy/move worker.
//
// Sizes: TF_BENCH_MIB (default 1024) for the large file, TF_BENCH_SMALL_FILES (default
// 10000, spread over 100 folders) for the small-file tree.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

inline std::uint64_t large_file_bytes() { return env_number("TF_BENCH_MIB", 1024) << 20; }
inline std::uint64_t small_file_count() { return env_number("TF_BENCH_SMALL_FILES", 10000); }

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

// 100 folders holding small_file_count() files of 1 to 8 KiB in all.
inline fs::path small_tree() {
    static fs::path root = [] {
        fs::path r = bench_root() / "small";
        std::mt19937 rng(7);
        std::string data(8192, 'x');
        for (auto& c : data) c = static_cast<char>(rng());
        const std::uint64_t n = small_file_count();
        for (std::uint64_t i = 0; i < n; ++i) {
            fs::path dir = r / ("folder" + std::to_string(i % 100));
            if (i < 100) fs::create_directories(dir);
            std::ofstream out(dir / ("file" + std::to_string(i) + ".dat"), std::ios::binary);
            out.write(data.data(), 1024 + static_cast<std::streamsize>(rng() % 7168));
        }
        return r;
    }();
    return root;
}

inline std::uint64_t tree_bytes(const fs::path& root) {
    std::uint64_t total = 0;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

// Runs a program (looked up in PATH) with its output thrown away; true on exit code 0.
// `usage`, when given, receives the child's resource use (its max RSS among them).
inline bool run_tool(const std::vector<std::string>& argv, struct rusage* usage = nullptr) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    if (wait4(pid, &status, 0, usage) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the copy/move worker on this thread; returns the number of item errors.
inline std::uint64_t run_transfer(const zembops::TransferRequest& req) {
    auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    zembops::JobReporter r(std::move(mtx));
    zembops::transfer_job(req, r, crx);
    return r.errors_sent();
}

// Removes a benchmark output and writes every dirty page back, so that the next
// iteration does not pay for the previous one's writeback.
inline void clean_output(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
    ::sync();
}

}  // namespace zb
