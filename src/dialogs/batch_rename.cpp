#include "dialogs/batch_rename.h"

#include "util/utf8.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "platform/file_ops.h"
#include "platform/fs_probe.h"
#include "platform/thread.h"
#include "util/channel.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"
#include "util/regex.h"
#include "util/repaint.h"
#include "util/text_case.h"

namespace tf {

namespace {

// Per search of one name part; names are at most a few hundred bytes, so a legitimate
// pattern stays far below it, while a runaway one costs well under a millisecond per name.
constexpr std::uint32_t kMatchLimit = 200'000;

// Lower-cases code point by code point (full mapping, no context), so that a text and
// any piece of it lower the same way; with `starts`, records for every code point k of
// the input its byte offset in the input (orig) and in the result (low), plus a final
// entry for the ends.
struct Offsets {
    std::vector<std::size_t> orig, low;
};
std::string lower_per_char(std::string_view s, Offsets* starts) {
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        if (starts) {
            starts->orig.push_back(i);
            starts->low.push_back(out.size());
        }
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>((b >= 'A' && b <= 'Z') ? b + 32 : b));
            ++i;
            continue;
        }
        const char32_t c = decode_utf8_at(s, i);
        char32_t low[3];
        const int n = lower_char_full(c, low);
        for (int k = 0; k < n; ++k) append_utf8(out, low[k]);
    }
    if (starts) {
        starts->orig.push_back(s.size());
        starts->low.push_back(out.size());
    }
    return out;
}

std::string replace_plain(std::string_view s, std::string_view find, std::string_view rep) {
    std::string out;
    std::size_t last = 0;
    for (std::size_t p = s.find(find); p != std::string_view::npos; p = s.find(find, last)) {
        out.append(s.substr(last, p - last));
        out.append(rep);
        last = p + find.size();
    }
    out.append(s.substr(last));
    return out;
}

// Occurrences of lowered_find in the lowered form of s; each replaces the characters of s
// whose lowered forms it covers (a character of which it covers only a part, such as
// U+0130 whose form is "i" + U+0307, is replaced whole).
std::string replace_plain_caseless(std::string_view s, std::string_view lowered_find, std::string_view rep) {
    Offsets at;
    const std::string lo = lower_per_char(s, &at);
    std::string out;
    std::size_t cursor = 0;  // in s
    std::size_t pos = 0;     // in lo
    for (std::size_t p; (p = lo.find(lowered_find, pos)) != std::string::npos;) {
        const std::size_t a =
            static_cast<std::size_t>(std::upper_bound(at.low.begin(), at.low.end(), p) - at.low.begin()) - 1;
        const std::size_t b = static_cast<std::size_t>(
            std::lower_bound(at.low.begin(), at.low.end(), p + lowered_find.size()) - at.low.begin());
        out.append(s.substr(cursor, at.orig[a] - cursor));
        out.append(rep);
        cursor = at.orig[b];
        pos = at.low[b];
    }
    out.append(s.substr(cursor));
    return out;
}

std::string replace_regex(std::string_view s, const Regex& re, const RegexTemplate& tmpl, std::string_view rep) {
    std::string out;
    std::size_t last = 0;
    re.find_all(s, [&](const RegexMatch& m) {
        out.append(s.substr(last, m.start() - last));
        if (tmpl.is_literal()) out.append(rep);
        else tmpl.expand(m, out);
        last = m.end();
    });
    out.append(s.substr(last));
    return out;
}

std::string change_case(std::string part, CaseMode mode) {
    switch (mode) {
        case CaseMode::Unchanged: return part;
        case CaseMode::Upper: return to_upper_full(part);
        case CaseMode::Lower: return to_lower_full(part);
        case CaseMode::Title: return to_title_per_char(part);
    }
    return part;
}

std::string number_text(std::uint64_t n, std::uint64_t digits) {
    std::string s = std::to_string(n);
    const std::size_t width = static_cast<std::size_t>(std::min<std::uint64_t>(digits, 64));
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
}

// A name that would leave the folder or name no item of it. '\' separates too in a
// virtual folder and on a system of drives, where a name holding ':' (a stream of another
// file) or a device's name (CON, NUL, ...) is no file of the folder either.
bool unusable_name(std::string_view name, bool virtual_path) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return true;
    if (virtual_path) return name.find('\\') != std::string_view::npos;
    return kLocalPathSyntax == PathSyntax::Drive &&
           (name.find('\\') != std::string_view::npos || is_drive_system_special_name(name));
}

}  // namespace

const BatchRenameProbe& batch_rename_disk_probe() {
    static const BatchRenameProbe probe{
        [](const std::filesystem::path& p) { return !is_virtual_path(p) && platform::is_existing_folder(p); },
        [](const std::filesystem::path& p) {
            if (p.empty() || is_virtual_path(p)) return false;
            return platform::lstat_info(p).has_value();
        },
    };
    return probe;
}

void batch_rename_compute(BatchRenameState& state) { batch_rename_compute(state, batch_rename_disk_probe()); }

namespace {

// The rows of the state's options, or nothing when `stop` said so (asked once per name).
std::optional<std::vector<BatchRenameRow>> compute_rows(const BatchRenameState& state,
                                                        std::span<const std::filesystem::path> paths,
                                                        const BatchRenameProbe& probe,
                                                        const std::function<bool()>& stop) {
    const std::string find = lossy_utf8(state.find);
    const std::string replace = lossy_utf8(state.replace);
    const std::string prefix = lossy_utf8(state.prefix);
    const std::string suffix = lossy_utf8(state.suffix);

    // The pattern, compiled once; one that does not compile leaves find as plain text.
    std::optional<Regex> pattern;
    std::optional<RegexTemplate> tmpl;
    if (state.regular_expression && !find.empty()) {
        RegexOptions opt;
        opt.caseless = !state.case_sensitive;
        opt.dollar_endonly = true;  // names may hold a line feed
        opt.match_limit = kMatchLimit;
        if (auto re = Regex::compile(find, opt)) {
            pattern.emplace(std::move(*re));
            tmpl.emplace(replace, *pattern);
        }
    }
    const std::string lowered_find = (!pattern && !state.case_sensitive) ? lower_per_char(find, nullptr) : "";

    // The new names.
    const std::size_t n = paths.size();
    std::vector<BatchRenameRow> rows;
    rows.reserve(n);
    std::vector<std::string> current(n);
    std::vector<bool> has_name(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (stop && stop()) return std::nullopt;
        const std::filesystem::path& path = paths[i];
        const auto last = path_last_name(path);
        has_name[i] = last.has_value();
        std::string name = last ? lossy_utf8(*last) : std::string();

        std::string part = name, ext;
        bool has_ext = false;
        if (name != ".." && !probe.is_folder(path)) {
            const std::size_t dot = name.rfind('.');
            if (dot != std::string::npos && dot != 0) {
                part = name.substr(0, dot);
                ext = name.substr(dot + 1);
                has_ext = true;  // also when empty: "a." keeps its '.'
            }
        }

        if (!find.empty()) {
            if (pattern) part = replace_regex(part, *pattern, *tmpl, replace);
            else if (state.case_sensitive) part = replace_plain(part, find, replace);
            else part = replace_plain_caseless(part, lowered_find, replace);
        }
        part = change_case(std::move(part), state.case_mode);

        std::string number;
        if (state.numbering)
            number = number_text(state.start + state.step * static_cast<std::uint64_t>(i), state.digits);

        std::string out;
        out.reserve(prefix.size() + number.size() + part.size() + suffix.size() + ext.size() + 1);
        out.append(prefix);
        if (state.numbering && state.number_position == NumberPosition::Before) out.append(number);
        out.append(part);
        if (state.numbering && state.number_position == NumberPosition::After) out.append(number);
        out.append(suffix);
        if (has_ext) {
            out.push_back('.');
            out.append(ext);
        }
        rows.push_back(BatchRenameRow{path, std::move(out), false});
        current[i] = std::move(name);
    }

    // Conflicts.
    std::vector<std::string> keys(n);
    std::unordered_map<std::string, std::size_t> counts;
    counts.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (stop && stop()) return std::nullopt;
        keys[i] = fold_case_simple(rows[i].new_name);
        ++counts[keys[i]];
    }
    std::optional<PathSet> batch_paths;  // built at the first occupied target
    for (std::size_t i = 0; i < n; ++i) {
        if (stop && stop()) return std::nullopt;
        BatchRenameRow& row = rows[i];
        if (!has_name[i] || unusable_name(row.new_name, is_virtual_path(row.path)) || counts[keys[i]] > 1) {
            row.conflict = true;
            continue;
        }
        if (keys[i] == fold_case_simple(current[i])) continue;  // same name but for letter case: never tested
        const auto parent = path_parent(row.path);
        if (!parent) {
            row.conflict = true;
            continue;
        }
        const std::filesystem::path target = path_join(*parent, row.new_name);
        if (!probe.exists(target)) continue;
        // An occupied target that is itself an item of the batch is free by the time of the
        // apply's second pass: its own name changes (an unchanged one would be a duplicate).
        if (!batch_paths) batch_paths.emplace(paths.begin(), paths.end());
        if (!batch_paths->contains(target)) row.conflict = true;
    }
    return rows;
}

std::atomic<long long> g_preview_budget_ms{8};

}  // namespace

// One computation on the worker: its own copy of the options, the flag a newer edit
// raises, and the channel of its result.
struct BatchRenamePreview::Run {
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    Receiver<std::vector<BatchRenameRow>> receiver;
    std::uint64_t generation = 0;
    std::chrono::steady_clock::time_point start;
};

void batch_rename_compute(BatchRenameState& state, const BatchRenameProbe& probe) {
    const auto start = std::chrono::steady_clock::now();
    state.rows = *compute_rows(state, state.paths, probe, {});
    state.preview.last_duration = std::chrono::steady_clock::now() - start;
    state.preview.cancel_run();
    state.preview.rows_generation = state.preview.options_generation;
}

void BatchRenamePreview::cancel_run() {
    if (run) run->cancel->store(true);
    run.reset();
}

std::chrono::milliseconds batch_rename_preview_budget() {
    return std::chrono::milliseconds(g_preview_budget_ms.load());
}

void set_batch_rename_preview_budget(std::chrono::milliseconds budget) { g_preview_budget_ms.store(budget.count()); }

void batch_rename_options_changed(BatchRenameState& state, const BatchRenameProbe& probe) {
    BatchRenamePreview& preview = state.preview;
    preview.cancel_run();
    const std::uint64_t generation = ++preview.options_generation;
    const auto budget = batch_rename_preview_budget();
    if (budget.count() > 0 && (!preview.last_duration || *preview.last_duration <= budget)) {
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + budget;
        if (auto rows =
                compute_rows(state, state.paths, probe, [&] { return std::chrono::steady_clock::now() > deadline; })) {
            state.rows = std::move(*rows);
            preview.rows_generation = generation;
            preview.last_duration = std::chrono::steady_clock::now() - start;
            return;
        }
        preview.last_duration = std::chrono::steady_clock::now() - start;  // past the budget
    }
    // Past the budget: the rest on a worker, with its own copy of the options.
    auto run = std::make_shared<BatchRenamePreview::Run>();
    auto [tx, rx] = make_channel<std::vector<BatchRenameRow>>();
    run->receiver = std::move(rx);
    run->generation = generation;
    run->start = std::chrono::steady_clock::now();
    // The options are copied without the rows and paths (thousands of them: copying them
    // here held the frame for milliseconds); the paths go as one shared copy, made once.
    const auto same_paths = [&](const std::vector<std::filesystem::path>& shared) {
        return std::equal(shared.begin(), shared.end(), state.paths.begin(), state.paths.end(),
                          [](const auto& a, const auto& b) { return a.native() == b.native(); });
    };
    if (!preview.shared_paths || !same_paths(*preview.shared_paths))
        preview.shared_paths = std::make_shared<const std::vector<std::filesystem::path>>(state.paths);
    std::vector<BatchRenameRow> shown = std::move(state.rows);
    std::vector<std::filesystem::path> paths = std::move(state.paths);
    BatchRenameState options = state;
    state.rows = std::move(shown);
    state.paths = std::move(paths);
    options.preview = BatchRenamePreview{};
    const bool started = platform::spawn_detached_thread([options = std::move(options), paths = preview.shared_paths,
                                                          probe, cancel = run->cancel, tx = std::move(tx)]() mutable {
        auto rows = compute_rows(options, *paths, probe, [&] { return cancel->load(); });
        if (rows) tx.send(std::move(*rows));
        request_repaint();
    });
    if (!started) {
        // No thread now: computed here, whatever it takes.
        state.rows = *compute_rows(state, state.paths, probe, {});
        preview.rows_generation = generation;
        return;
    }
    preview.run = std::move(run);
}

void batch_rename_options_changed(BatchRenameState& state) {
    batch_rename_options_changed(state, batch_rename_disk_probe());
}

bool batch_rename_take_preview(BatchRenameState& state) {
    BatchRenamePreview& preview = state.preview;
    if (!preview.run) return false;
    std::vector<BatchRenameRow> rows;
    const RecvStatus status = preview.run->receiver.try_recv(rows);
    if (status == RecvStatus::Empty) return false;
    const std::uint64_t generation = preview.run->generation;
    const auto started = preview.run->start;
    preview.run.reset();
    if (status == RecvStatus::Closed || generation != preview.options_generation) return false;
    state.rows = std::move(rows);
    preview.rows_generation = generation;
    preview.last_duration = std::chrono::steady_clock::now() - started;
    return true;
}

bool batch_rename_preview_current(const BatchRenameState& state) {
    return state.preview.rows_generation == state.preview.options_generation;
}

}  // namespace tf
