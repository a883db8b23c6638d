// The search worker as a command, so that its benchmark times a whole process beside the
// tools a user compares it with, on the same tree and with the same output: every result
// written to standard output as "path:line:text" (a name-only result as its path), like
// `grep -rn` and `rg -n` write theirs.
//
//   tf_search_probe [-i] [-e] [-j N] [--mask MASK] ROOT [CONTENT]
//     -i      letter case ignored in the content test
//     -e      CONTENT is a regular expression
//     -j N    N threads read the files (1: the search's own thread; default: every core)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "platform/thread.h"
#include "search/search_worker.h"

int main(int argc, char** argv) {
    std::optional<std::string> mask, content;
    bool caseless = false, regex = false;
    std::size_t workers = 0;
    std::optional<std::string> root;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-i") caseless = true;
        else if (a == "-e") regex = true;
        else if (a == "-j" && i + 1 < argc) workers = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--mask" && i + 1 < argc) mask = argv[++i];
        else if (!root) root = a;
        else content = a;
    }
    if (!root) {
        std::fputs("usage: tf_search_probe [-i] [-e] [-j N] [--mask MASK] ROOT [CONTENT]\n", stderr);
        return 2;
    }
    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    auto [tx, rx] = tf::make_channel<tf::SearchMessage>();
    tf::SearchRequest request{std::move(tx), *root, mask, content, regex, !caseless, zembops::make_cancel_flag()};
    request.workers = workers;
    // The window takes the results while the search runs, everything that came since its
    // last frame: so does this command, a couple of milliseconds apart.
    auto search = tf::platform::ScopedThread::start(
        [request = std::move(request)]() mutable { tf::search_thread(std::move(request)); });
    if (!search) return 4;
    std::uint64_t found = 0;
    tf::SearchMessage m;
    for (bool done = false; !done;) {
        const tf::RecvStatus got = rx.try_recv(m);
        if (got == tf::RecvStatus::Closed) break;
        if (got == tf::RecvStatus::Empty) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (auto* h = std::get_if<tf::search_msg::Hit>(&m)) {
            std::string row = h->hit.path.native();
            if (h->hit.line) row += ":" + std::to_string(*h->hit.line) + ":" + *h->hit.text;
            row += '\n';
            std::fwrite(row.data(), 1, row.size(), stdout);
            ++found;
        } else if (auto* d = std::get_if<tf::search_msg::Done>(&m)) {
            if (d->found != found) return 3;
            done = true;
        }
    }
    search->join();
    std::fflush(stdout);
    return found > 0 ? 0 : 1;
}
