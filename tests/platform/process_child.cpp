// The child program of the process tests, built for both systems beside the test programs:
// it runs the actions of its arguments in order, then exits with 0.
//
//   out=TEXT          TEXT on standard output (%HH stands for the byte of hex value HH)
//   err=TEXT          TEXT on standard error
//   zeros-err=N       N zero bytes on standard error
//   read-input        reads standard input to its end, then writes "read N\n" on output
//   descendant=S[,F]  starts a descendant that holds both outputs and sleeps S seconds; with
//                     F, writes its process id into F (as F.part, then renamed)
//   sleep=S           sleeps S seconds
//   exit=N            exits at once with code N
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/process_child.h"
#include "util/path_utf8.h"

namespace {

using namespace tf::test::child;

std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

int run(std::string_view action) {
    const std::size_t eq = action.find('=');
    const std::string_view name = action.substr(0, eq);
    const std::string value(eq == std::string_view::npos ? std::string_view() : action.substr(eq + 1));
    if (name == "out" || name == "err") {
        write_bytes(name == "out" ? 1 : 2, unescaped(value));
    } else if (name == "zeros-err") {
        write_bytes(2, std::string(std::stoul(value), '\0'));
    } else if (name == "read-input") {
        write_bytes(1, "read " + std::to_string(read_input()) + "\n");
    } else if (name == "descendant") {
        const std::size_t comma = value.find(',');
        const int pid = start_descendant(std::stoi(value.substr(0, comma)));
        if (pid < 0) return 120;
        if (comma != std::string::npos) {
            const std::filesystem::path file = tf::path_from_utf8(value.substr(comma + 1));
            std::filesystem::path part = file;
            part += ".part";
            std::ofstream(part) << pid;
            std::filesystem::rename(part, file);
        }
    } else if (name == "sleep") {
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(value)));
    } else if (name == "exit") {
        std::exit(std::stoi(value));
    } else {
        write_bytes(2, "unknown action: " + std::string(action) + "\n");
        return 121;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (const std::string& action : arguments(argc, argv))
        if (const int failed = run(action)) return failed;
    return 0;
}
