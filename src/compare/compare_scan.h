#pragma once
// The compare scan: two folder trees walked on a worker into one row per relative file
// path found on either side, with each side's size and last-write time and whether the
// two copies match. Only regular files give rows; folders, links and special files none.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/file_ops.h"
#include "util/channel.h"
#include "util/file_time.h"
#include "zembops/cancel_flag.h"

namespace tf {

struct FileStamp {
    std::uint64_t size = 0;
    std::optional<FileTime> modified;
    bool operator==(const FileStamp&) const = default;
};

enum class CompareStatus : std::uint8_t { LeftOnly = 0, RightOnly = 1, Same = 2, Different = 3 };

struct CompareScanRow {
    std::string rel_path;  // raw bytes, components joined by '/'; "" for a root that is a file
    std::optional<FileStamp> left;
    std::optional<FileStamp> right;
    CompareStatus status = CompareStatus::Same;
    // The right file's path when it differs from the left one's in letter case only (the
    // two were paired where names are found without case); empty: rel_path.
    std::string right_rel_path;
    // A copy to that side would land on the file of another row (their names are one name
    // there): such a copy is never made.
    bool blocked_to_right = false;
    bool blocked_to_left = false;
};

// How each side finds names: where one side finds them without regard to case, a left and
// a right file whose paths differ only in case are one row (a copy would replace one with
// the other), and rows whose names are one name on that side never copy onto it.
struct CompareNameRule {
    bool left_ignores_case = false;
    bool right_ignores_case = false;
};
// The rule of the file systems holding the two roots.
CompareNameRule compare_name_rule_of(const std::filesystem::path& left_root, const std::filesystem::path& right_root);

// Pairs the LeftOnly and RightOnly rows whose paths differ only in case (one of each under
// one key) and marks the copies that would land on another row's file. Rows in path order
// stay in that order.
void apply_compare_name_rule(std::vector<CompareScanRow>& rows, const CompareNameRule& rule);

// Relative paths ordered component by component, each by its bytes.
std::strong_ordering compare_rel_paths(std::string_view a, std::string_view b);
struct RelPathLess {
    bool operator()(const std::string& a, const std::string& b) const { return compare_rel_paths(a, b) < 0; }
};
using StampMap = std::map<std::string, FileStamp, RelPathLess>;

// The identity of every folder a scan walked on one side, by its relative path (the root
// under ""): the sync copy checks by it that each folder it opens is still the one compared.
using FolderIds = std::map<std::string, platform::FileId, RelPathLess>;
struct CompareFolderIds {
    FolderIds left;
    FolderIds right;
};

namespace compare_msg {
struct Progress {
    std::uint64_t files = 0;  // files recorded so far over both sides
};
struct Done {
    std::vector<CompareScanRow> rows;  // empty when the scan was stopped
    CompareFolderIds folders;
};
}  // namespace compare_msg
using CompareMessage = std::variant<compare_msg::Progress, compare_msg::Done>;

inline constexpr std::uint64_t kCompareProgressEvery = 100;
// Times closer than 3 seconds (in 100 ns units) count as equal.
inline constexpr std::int64_t kCompareTimeTolerance = 30'000'000;

// The status rule, symmetric in the two sides.
CompareStatus compare_status(const std::optional<FileStamp>& left, const std::optional<FileStamp>& right);

// Walks one root into `map` (and the identities of its folders into `folders`, when
// given); `counter` runs on over both sides, a Progress goes out at every multiple of 100.
// Returns early when the flag is seen set.
void compare_scan_tree(const std::filesystem::path& root, StampMap& map, const Sender<CompareMessage>& sender,
                       std::uint64_t& counter, const std::atomic<bool>& cancel, FolderIds* folders = nullptr);

// The worker's body: left walk, right walk, rows in path order under the name rule, Done
// (empty if stopped).
void compare_scan_thread(Sender<CompareMessage> sender, std::filesystem::path left_root,
                         std::filesystem::path right_root, zembops::CancelFlag cancel, CompareNameRule rule = {});

struct CompareScanRun {
    Receiver<CompareMessage> receiver;
    zembops::CancelFlag cancel;
};
// Starts the worker under the roots' name rule; when no thread can be made, the receiver
// already holds an empty Done.
CompareScanRun start_compare_scan(const std::filesystem::path& left_root, const std::filesystem::path& right_root);

}  // namespace tf
