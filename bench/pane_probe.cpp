// The pane's listing steps as a command, so that their benchmarks measure a whole process
// beside the tool a user compares with, on the same input and with the same output.
//
//   tf_pane_probe list FOLDER [RELOADS]
//     Opens a tab on FOLDER the way the window does (its listing on a worker, taken in
//     by polling as frames do), then lists it again RELOADS times (default 0), each new
//     listing replacing the one installed. Once the listing workers and the threads that
//     free retired listings have ended, writes "rows N rss_kib R hwm_kib H" (VmRSS and
//     VmHWM of this process). With RELOADS > 0 it also writes "base_rss_kib B
//     reload_hwm_kib P": the VmRSS once the listing before the last reload was installed
//     and its workers had ended, and the peak from then to the end (VmHWM reset there),
//     so that the last reload's own peak is measured from what it started with.
//   tf_pane_probe ls FOLDER [--unsorted]
//     Lists FOLDER as a listing worker does (hidden entries left out) and, unless
//     --unsorted, sorts the rows by name as a pane does; writes "name size time" a row.
//   tf_pane_probe sort FILE [--cpu]
//     Reads names, one a line, into listing rows as a folder's listing makes them, sorts
//     them by name as a pane does, and writes them one a line to standard output; with
//     --cpu the CPU time of the sort alone goes to standard error as "sort_cpu_ms T".
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "pane/listing.h"
#include "pane/local_listing.h"
#include "pane/sort.h"
#include "pane/tab.h"
#include "util/lossy_utf8.h"

namespace {

std::size_t status_field(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1));
    return 0;
}

// Waits until this process runs on its main thread alone: the listing workers and the
// threads freeing retired listings have ended.
void wait_for_other_threads() {
    while (status_field("Threads") > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Sets VmHWM back to the present VmRSS.
bool reset_peak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5\n";
    out.flush();
    if (!out) std::fprintf(stderr, "cannot reset the peak through /proc/self/clear_refs\n");
    return static_cast<bool>(out);
}

// Polls the tab's intake as the window's frames do until its listing is installed.
void take_listing(tf::Tab& tab) {
    while (!tf::tab_take_listing(tab)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int list(const char* folder, int reloads) {
    tf::set_listing_wait_budget(std::chrono::milliseconds(0));
    tf::Tab tab = tf::tab_new(folder, false);
    take_listing(tab);
    std::size_t base_rss = 0, whole_hwm = 0;
    for (int i = 0; i < reloads; ++i) {
        if (i == reloads - 1) {
            wait_for_other_threads();
            whole_hwm = status_field("VmHWM");
            if (!reset_peak()) return 1;
            base_rss = status_field("VmRSS");
        }
        tf::tab_reload_listing(tab, false);
        take_listing(tab);
    }
    wait_for_other_threads();
    const std::size_t rss = status_field("VmRSS"), hwm = status_field("VmHWM");
    if (reloads == 0) {
        std::printf("rows %zu rss_kib %zu hwm_kib %zu\n", tab.entries.size(), rss, hwm);
        return 0;
    }
    std::printf("rows %zu rss_kib %zu hwm_kib %zu base_rss_kib %zu reload_hwm_kib %zu\n", tab.entries.size(), rss,
                std::max(whole_hwm, hwm), base_rss, hwm);
    return 0;
}

int ls(const char* folder, bool sorted) {
    auto rows = tf::list_local_folder(folder, false);
    if (!rows) {
        std::fprintf(stderr, "%s\n", rows.error().text.c_str());
        return 1;
    }
    if (sorted) tf::sort_entries(*rows, tf::SortColumn::Name, tf::SortOrder::Asc);
    std::string out;
    for (const tf::RowView r : *rows) {
        out.append(r.raw);
        out.push_back(' ');
        out.append(std::to_string(r.size));
        out.push_back(' ');
        out.append(std::to_string(r.modified.value_or(0)));
        out.push_back('\n');
        if (out.size() >= (1u << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int sort(const char* file, bool cpu) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return 2;
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string bytes = whole.str();
    tf::Listing rows("/");
    std::string name;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        const std::string_view raw(bytes.data() + at, end - at);
        at = end + 1;
        name.clear();
        tf::append_lossy_utf8(name, raw);
        rows.add(raw, name, tf::extension_of_name(name), 0, std::nullopt, false, false, false);
    }
    const double t0 = thread_cpu_ms();
    tf::sort_entries(rows, tf::SortColumn::Name, tf::SortOrder::Asc);
    const double t1 = thread_cpu_ms();
    std::string out;
    out.reserve(bytes.size() + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out.append(rows[i].raw);
        out.push_back('\n');
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (cpu) std::fprintf(stderr, "sort_cpu_ms %.3f\n", t1 - t0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "list" && argc > 2) return list(argv[2], argc > 3 ? std::atoi(argv[3]) : 0);
    if (mode == "ls" && argc > 2) return ls(argv[2], !(argc > 3 && std::string(argv[3]) == "--unsorted"));
    if (mode == "sort" && argc > 2) return sort(argv[2], argc > 3 && std::string(argv[3]) == "--cpu");
    std::fputs("usage: tf_pane_probe list FOLDER [RELOADS] | ls FOLDER [--unsorted] | sort FILE [--cpu]\n", stderr);
    return 2;
}
