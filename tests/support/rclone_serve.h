#pragma once
// rclone serving a fresh folder for tests: `rclone serve KIND --addr 127.0.0.1:PORT --user
// U --pass P --dir-cache-time 0s DIR` on a free port, with a home folder of its own.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "process.h"
#include "temp_dir.h"

namespace tf::test {

// True once the loopback port accepts connections and `ours` holds (false when `child`
// ended or the limit passed first). `ours` tells this server from another test's that took
// the port between its choosing and this start (this one then fails to bind and ends).
bool wait_listening(std::uint16_t port, Child& child, std::chrono::seconds limit, const std::function<bool()>& ours);

struct RcloneServe {
    std::unique_ptr<TempDir> work;
    std::filesystem::path files;  // the folder served, empty at the start
    std::uint16_t port = 0;
    std::unique_ptr<Child> child;  // stopped with SIGTERM by stop_rclone
};

// Starts it (three attempts) and waits until it listens; throws when it never does.
// `file_size_limit`: see ChildOptions::file_size_limit.
RcloneServe start_rclone_serve(const std::string& kind, const std::filesystem::path& work, const std::string& user,
                               const std::string& password,
                               std::optional<std::uint64_t> file_size_limit = std::nullopt);
void stop_rclone(RcloneServe& serve);

}  // namespace tf::test
