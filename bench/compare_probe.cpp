// The folder compare as a command, so that its benchmark times a whole process beside
// `rsync -n`, `find | sort`, `sha256sum` and `diff -rq`: the compare's workers run on a
// thread of their own while this one reads their messages as the window does.
//
//   tf_compare_probe sizes LEFT RIGHT
//     the compare scan (both trees walked, one row per file, sizes and dates compared)
//   tf_compare_probe sha256 LEFT RIGHT
//     the scan, then the SHA-256 phase over every file found on both sides, as the
//     compare window starts it
// Prints the rows (and digests) made; exit 0 when every phase ended with its result.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "compare/compare_scan.h"
#include "probe_loop.h"
#include "zembops/checksum/checksum_worker.h"

int main(int argc, char** argv) {
    const std::string_view mode = argc == 4 ? argv[1] : "";
    if (mode != "sizes" && mode != "sha256") {
        std::fputs("usage: tf_compare_probe sizes|sha256 LEFT RIGHT\n", stderr);
        return 2;
    }
    const std::filesystem::path left = argv[2], right = argv[3];
    std::optional<std::vector<tf::CompareScanRow>> rows;
    const bool scanned = tf::bench::run_worker_polled<tf::CompareMessage>(
        [&](tf::Sender<tf::CompareMessage> tx) {
            tf::compare_scan_thread(std::move(tx), left, right, zembops::make_cancel_flag());
        },
        [&](tf::CompareMessage& m) {
            if (auto* d = std::get_if<tf::compare_msg::Done>(&m)) rows = std::move(d->rows);
        });
    if (!scanned || !rows) return 1;
    std::printf("rows %zu\n", rows->size());
    if (mode == "sizes") return 0;
    std::vector<std::filesystem::path> paths;
    for (const tf::CompareScanRow& row : *rows) {
        if (!row.left || !row.right) continue;
        paths.push_back(left / row.rel_path);
        paths.push_back(right / (row.right_rel_path.empty() ? row.rel_path : row.right_rel_path));
    }
    const std::size_t wanted = paths.size();
    std::optional<std::size_t> digests;
    const bool hashed = tf::bench::run_worker_polled<zembops::ChecksumProgress>(
        [&](tf::Sender<zembops::ChecksumProgress> tx) {
            zembops::checksum_job(std::move(tx), std::move(paths), zembops::make_cancel_flag());
        },
        [&](zembops::ChecksumProgress& m) {
            if (auto* d = std::get_if<zembops::checksum_msg::Done>(&m))
                digests = std::count_if(d->results.begin(), d->results.end(),
                                        [](const zembops::ChecksumResult& r) { return r.digest.has_value(); });
        });
    if (!hashed || digests != wanted) return 1;
    std::printf("digests %zu\n", *digests);
    return 0;
}
