/*
 * Runs Xvfb as a child process that reports its display number through a pipe, and ends it with
 * the object.
 */
#include "xvfb.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>

namespace tf::test {

Xvfb::Xvfb(int width, int height, bool key_repeat) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    ChildOptions opt;
    opt.argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
                "-nolisten", "tcp",        "-noreset"};
    if (!key_repeat) opt.argv.push_back("-r");
    opt.keep_fd = fds[1];
    opt.stderr_file = "/dev/null";
    server_ = std::make_unique<Child>(opt);
    // While this copy stays open, a server that dies early gives no end of file, only the poll's
    // timeout.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The 20 seconds bound each wait for a byte, not the whole number; "99\n" becomes ":99".
    while (poll(&p, 1, 20000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
}

Xvfb::~Xvfb() {
    server_->signal(SIGTERM);
    server_->wait_for(std::chrono::seconds(10));
}

}  // namespace tf::test
