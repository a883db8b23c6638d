/*
 * Parses the kernel's mountinfo text and finds the mount point that holds a path. mount_point_of
 * resolves the path on disk, reads the table afresh and hands both to parse_mountinfo and
 * mount_point_in, which work on their arguments alone. A line that cannot be parsed is skipped,
 * and the rest of the table is still used.
 */
#include "platform/mounts.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace tf::platform {
namespace {

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// mountinfo writes space, tab, newline and backslash as a backslash and three octal digits.
std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // All three digits must be present, otherwise the backslash is kept as it stands. For
        // "\040" the digits 0, 4 and 0 give 4 << 3 = 32, a space.
        if (s[i] == '\\' && i + 3 < s.size() && is_octal(s[i + 1]) && is_octal(s[i + 2]) && is_octal(s[i + 3])) {
            out.push_back(static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A run of blanks counts as one separator, so no field is empty. The views point into the caller's
// text, which must outlive them.
std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// True when `prefix` (an absolute path text) holds `path`, component by component.
bool holds(std::string_view prefix, std::string_view path) {
    while (prefix.size() > 1 && prefix.back() == '/') prefix.remove_suffix(1);
    // The root needs its own case: the boundary test below would look at the 'h' of "/home" and
    // find no '/'.
    if (prefix == "/") return !path.empty() && path.front() == '/';
    if (path.size() < prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
    // "/mnt/a" holds "/mnt/a" and "/mnt/a/b" but not "/mnt/ab", where the next character is 'b'.
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

}  // namespace

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
    std::vector<MountEntry> table;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // For a last line without a newline this goes one past the end, which still ends the loop.
        pos = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super
        auto f = split_fields(line);
        // The mount point, at index 4, is the last field an entry cannot do without.
        if (f.size() < 5) continue;
        MountEntry e;
        auto colon = f[2].find(':');
        if (colon == std::string_view::npos) continue;
        // stoul throws on text that is not a number or is too large; only that line is dropped.
        try {
            e.major = static_cast<unsigned>(std::stoul(std::string(f[2].substr(0, colon))));
            e.minor = static_cast<unsigned>(std::stoul(std::string(f[2].substr(colon + 1))));
        } catch (...) {
            continue;
        }
        e.root = unescape(f[3]);
        e.mount_point = unescape(f[4]);
        if (e.mount_point.empty() || e.mount_point.front() != '/') continue;
        // The number of optional fields varies, so the "-" is searched for, starting just after
        // the options at index 5. In "40 1 8:2 / /data rw shared:5 - ext4 /dev/sda2 rw" it is at
        // index 7 and the type at 8. Without a "-" the entry is kept with these three values
        // unset.
        for (std::size_t i = 6; i < f.size(); ++i) {
            if (f[i] == "-") {
                if (i + 1 < f.size()) e.fs_type = unescape(f[i + 1]);
                if (i + 2 < f.size()) e.source = unescape(f[i + 2]);
                if (i + 3 < f.size()) e.super_options = unescape(f[i + 3]);
                break;
            }
        }
        table.push_back(std::move(e));
    }
    return table;
}

// The longest mount point that holds the path wins: with "/", "/home" and "/home/a" in the table,
// "/home/a/x" gives "/home/a" and "/home/b" gives "/home".
std::optional<std::string> mount_point_in(const std::vector<MountEntry>& table,
                                          const std::filesystem::path& absolute_path) {
    // The comparison is on text, so "." and ".." must go first: "/mnt/a/../b" becomes "/mnt/b".
    const std::string path = absolute_path.lexically_normal().string();
    if (path.empty() || path.front() != '/') return std::nullopt;
    const MountEntry* best = nullptr;
    std::size_t best_len = 0;
    for (const auto& e : table) {
        std::string_view mp = e.mount_point;
        while (mp.size() > 1 && mp.back() == '/') mp.remove_suffix(1);
        // A later entry with the same mount point stacks over the earlier one: >= keeps it.
        if (holds(mp, path) && (best == nullptr || mp.size() >= best_len)) {
            best = &e;
            best_len = mp.size();
        }
    }
    if (best == nullptr) return std::nullopt;
    std::string key = best->mount_point;
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

std::optional<std::string> mount_point_of(const std::filesystem::path& path) {
    if (!path.is_absolute()) return std::nullopt;
    // The nearest ancestor that resolves (exists, links followed), in its resolved form.
    std::error_code ec;
    std::filesystem::path probe = path.lexically_normal();
    std::filesystem::path resolved = std::filesystem::canonical(probe, ec);
    // For "/mnt/usb/new/file" with only "/mnt/usb" present, two parts are dropped before canonical
    // succeeds. The walk stops at the root, which has no relative part.
    while (ec && probe.has_relative_path()) {
        probe = probe.parent_path();
        resolved = std::filesystem::canonical(probe, ec);
    }
    // canonical gives an empty path on failure, so the last path tried is used instead.
    if (ec) resolved = probe;
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return mount_point_in(parse_mountinfo(ss.str()), resolved);
}

}  // namespace tf::platform
