/*
 * Does the POSIX side of the test child with bare descriptors: the write and read loops start
 * again after EINTR, carry on after a partial transfer, and end without a report on any other
 * failure.
 */
#include "platform/process_child.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace tf::test::child {

std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

void write_bytes(int stream, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(stream, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t read_input() {
    std::size_t total = 0;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return total;
        total += static_cast<std::size_t>(n);
    }
}

// A forked copy: it keeps the outputs and the process group.
int start_descendant(int seconds) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        ::_exit(0);
    }
    // Only the parent gets here; the copy leaves through _exit, which skips exit handlers and does
    // not flush stdio buffers inherited from the parent.
    return pid > 0 ? static_cast<int>(pid) : -1;
}

}  // namespace tf::test::child
