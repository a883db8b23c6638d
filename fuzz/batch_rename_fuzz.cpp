// The batch rename's proposed names: one byte of options, then NUL-separated find,
// replace, prefix, suffix and the names of the items (in a folder the probe says is
// empty). A row that is not in conflict names one file: no separator, no NUL, not . or ..
#include "dialogs/batch_rename.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace tf::fuzz {

int batch_rename(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    BatchRenameState state;
    state.regular_expression = (data[0] & 1) != 0;
    state.case_sensitive = (data[0] & 2) != 0;
    state.numbering = (data[0] & 4) != 0;
    state.number_position = (data[0] & 8) != 0 ? NumberPosition::Before : NumberPosition::After;
    state.case_mode = static_cast<CaseMode>((data[0] >> 4) & 3);
    state.digits = 1 + (data[1] & 7);
    state.start = data[1] >> 3;
    state.step = 1 + (data[1] >> 6);
    const auto parts = fields(as_text(data + 2, size - 2), 5);
    state.find = parts[0];
    state.replace = parts[1];
    state.prefix = parts[2];
    state.suffix = parts[3];
    std::string_view names = parts[4];
    while (state.paths.size() < 64) {
        const std::size_t end = names.find('\n');
        const std::string_view name = names.substr(0, end);
        if (!name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..")
            state.paths.push_back(std::filesystem::path("/fuzz/folder") / std::string(name));
        if (end == std::string_view::npos) break;
        names.remove_prefix(end + 1);
    }
    const BatchRenameProbe probe{[](const std::filesystem::path&) { return false; },
                                 [](const std::filesystem::path&) { return false; }};
    batch_rename_compute(state, probe);
    check(state.rows.size() == state.paths.size(), "a row per item");
    for (const BatchRenameRow& row : state.rows) {
        if (row.conflict) continue;
        const std::string& n = row.new_name;
        check(!n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos &&
                  n.find('\0') == std::string::npos,
              "a name that is not one file's was not marked");
    }
    return 0;
}

}  // namespace tf::fuzz
