/*
 * Builds repeatable rows: one generator with a fixed seed feeds both the name maker and the row
 * loop, so equal counts give equal lists, and a shorter list matches the start of a longer one.
 */
#pragma once
// Shared data of the pane benchmarks: 100k listing rows made in memory, with names of
// the shapes a real folder holds (numbered photos, documents, mixed case, accents).
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pane/file_entry.h"
#include "util/path_compare.h"
#include "util/text_case.h"

namespace tf::bench {

inline constexpr std::size_t kRows = 100'000;

inline std::string bench_name(std::size_t i, std::mt19937_64& rng) {
    static const char* stems[] = {"IMG_", "report ", "Invoice-", "notes_", "\xC3\xA9t\xC3\xA9_",
                                  "Data", "track",   "backup."};
    static const char* exts[] = {".jpg", ".JPG", ".txt", ".pdf", ".tar.gz", "", ".mp4", ".cpp"};
    std::string n = stems[rng() % 8];
    n += std::to_string(rng() % 50000);
    // About one name in four gets a copy-style number from 0 to 6, so row 9 would add " (2)".
    if (rng() % 4 == 0) n += " (" + std::to_string(i % 7) + ")";
    n += exts[rng() % 8];
    return n;
}

inline std::vector<FileEntry> bench_rows(std::size_t n = kRows) {
    std::mt19937_64 rng(42);
    std::vector<FileEntry> rows;
    rows.reserve(n);
    const std::filesystem::path base = "/home/user/big";
    for (std::size_t i = 0; i < n; ++i) {
        FileEntry e;
        e.name = bench_name(i, rng);
        // Names can repeat, so the row number keeps the paths apart: "track7.txt" in row 12 ends
        // as "track7.txt#12".
        e.path = path_join(base, e.name + "#" + std::to_string(i));
        e.is_dir = rng() % 10 == 0;
        if (!e.is_dir) {
            e.size = rng() % 100'000'000;
            // The last dot decides: "notes_5.tar.gz" gives "gz", "IMG_5.JPG" gives "jpg", and
            // "backup.123" with an empty ending gives "123".
            const auto dot = e.name.rfind('.');
            if (dot != std::string::npos && dot > 0)
                e.extension = to_lower_full(std::string_view(e.name).substr(dot + 1));
        }
        e.modified = 130'000'000'000'000'000ull + rng() % 10'000'000'000'000'000ull;
        rows.push_back(std::move(e));
    }
    return rows;
}

}  // namespace tf::bench
