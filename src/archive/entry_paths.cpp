/*
 * Splits a stored entry name into components, sets aside its prefix and root, and builds the list
 * of names below a destination. The zip and 7z resolvers share split_windows_path but differ in
 * strictness: zip drops a prefix or root and lets ".." go back within the list, while 7z refuses
 * all three. The index names are those same lists joined, so a browsed name matches what the
 * resolvers give. The reason for a refusal is found separately, by scanning the stored name again.
 */
#include "archive/entry_paths.h"

#include <algorithm>

#include "util/lang.h"
#include "util/name_claims.h"

namespace tf {
namespace {

bool is_sep(char c, bool verbatim) { return c == '\\' || (!verbatim && c == '/'); }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool starts_with_drive(std::string_view s) { return s.size() >= 2 && is_ascii_letter(s[0]) && s[1] == ':'; }

struct Split {
    bool had_prefix = false;
    bool had_root = false;
    // Views into the string that was split, which must outlive them; the resolvers copy each
    // component they keep.
    std::vector<std::string_view> parts;
};

// The components of `name` as a path of the other system reads them, after its prefix
// and root.
Split split_windows_path(std::string_view name) {
    Split out;
    const bool verbatim = name.starts_with("\\\\?\\");
    std::string_view rest = name;
    // Stops before the separator and leaves it in place, so the result is empty when a separator
    // comes first.
    auto take_component = [&](std::string_view& s) {
        std::size_t end = 0;
        while (end < s.size() && !is_sep(s[end], verbatim)) ++end;
        std::string_view c = s.substr(0, end);
        s.remove_prefix(end);
        return c;
    };
    auto skip_seps = [&](std::string_view& s) {
        bool any = false;
        while (!s.empty() && is_sep(s.front(), verbatim)) {
            s.remove_prefix(1);
            any = true;
        }
        return any;
    };
    if (verbatim) {
        // \\?\C:\..., \\?\UNC\server\share\..., \\?\anything\...
        rest.remove_prefix(4);
        out.had_prefix = true;
        // The first component belongs to the prefix and is dropped: \\?\C:\a leaves the root and
        // the part "a".
        std::string_view first = take_component(rest);
        if (first == "UNC") {
            skip_seps(rest);
            take_component(rest);  // server
            skip_seps(rest);
            take_component(rest);  // share
        }
    } else if (rest.size() >= 2 && is_sep(rest[0], false) && is_sep(rest[1], false)) {
        rest.remove_prefix(2);
        out.had_prefix = true;
        if (rest.size() >= 2 && rest[0] == '.' && is_sep(rest[1], false)) {
            // \\.\device
            rest.remove_prefix(2);
            take_component(rest);
        } else {
            // \\server\share
            take_component(rest);
            skip_seps(rest);
            take_component(rest);
        }
    } else if (starts_with_drive(rest)) {
        rest.remove_prefix(2);
        out.had_prefix = true;
    }
    out.had_root = skip_seps(rest);
    while (!rest.empty()) {
        std::string_view c = take_component(rest);
        if (!c.empty()) out.parts.push_back(c);
        skip_seps(rest);
    }
    return out;
}

// The name refused below a destination of this syntax, besides what both syntaxes refuse.
bool refused_by_syntax(std::string_view c, PathSyntax syntax) {
    return syntax == PathSyntax::Drive && drive_system_name_refusal(c).has_value();
}

}  // namespace

std::optional<std::vector<std::string>> resolve_zip_entry_path(std::string_view name, PathSyntax syntax) {
    // A path passed to the system as a C string would end at the NUL, so the name used would
    // differ from the one checked.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    const Split split = split_windows_path(name);
    std::vector<std::string> out;
    for (std::string_view c : split.parts) {
        if (c == ".") continue;
        if (c == "..") {
            // The list may shrink to empty but not go above it: a/../b gives "b", while a/../../b
            // is refused at its second "..".
            if (out.empty()) return std::nullopt;
            out.pop_back();
            continue;
        }
        // Only one leading drive is taken off as a prefix, so C:D:x still reaches this test as
        // "D:x" and is refused.
        if (starts_with_drive(c) || refused_by_syntax(c, syntax)) return std::nullopt;
        out.emplace_back(c);
    }
    return out;
}

std::optional<std::vector<std::string>> resolve_7z_entry_path(std::string_view name, PathSyntax syntax) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    std::string slashed(name);
    for (char& c : slashed)
        if (c == '\\') c = '/';
    const Split split = split_windows_path(slashed);
    if (split.had_prefix || split.had_root) return std::nullopt;
    std::vector<std::string> out;
    for (std::string_view c : split.parts) {
        if (c == ".") continue;
        if (c == ".." || starts_with_drive(c) || refused_by_syntax(c, syntax)) return std::nullopt;
        out.emplace_back(c);
    }
    return out;
}

namespace {

std::optional<std::string> slash_joined(const std::optional<std::vector<std::string>>& names) {
    // An empty list stands for the destination itself, which has no name to show.
    if (!names || names->empty()) return std::nullopt;
    std::string out;
    for (const std::string& n : *names) {
        if (!out.empty()) out.push_back('/');
        out += n;
    }
    return out;
}

}  // namespace

std::optional<std::string> zip_index_name(std::string_view stored, PathSyntax syntax) {
    return slash_joined(resolve_zip_entry_path(stored, syntax));
}

std::optional<std::string> sevenz_index_name(std::string_view stored, PathSyntax syntax) {
    return slash_joined(resolve_7z_entry_path(stored, syntax));
}

std::string unsafe_entry_text() {
    return std::string(tr("Chemin d'entree non sur (ignore).", "Unsafe entry path (ignored)."));
}

// Scans the raw name, not the resolved list. The result matters beyond the text: in extract_7z a
// reason leaves out that entry alone, while none makes the step return an error for the archive.
std::optional<std::string> entry_name_refusal(std::string_view stored, PathSyntax syntax) {
    if (syntax == PathSyntax::Drive) {
        std::size_t i = 0;
        while (i <= stored.size()) {
            // After the last separator the search gives npos, which min turns into the length; i
            // then becomes length + 1 and ends the loop.
            const std::size_t end = std::min(stored.find_first_of("/\\", i), stored.size());
            const std::string_view c = stored.substr(i, end - i);
            // A bare drive such as the C: of C:\a is passed over, as it may be a prefix and not a
            // file name; the components after it are still examined.
            const bool drive_alone = c.size() == 2 && is_ascii_letter(c[0]) && c[1] == ':';
            if (!drive_alone)
                if (auto why = drive_system_name_refusal(c)) return *why;
            i = end + 1;
        }
    }
    return std::nullopt;
}

std::string refused_entry_text(std::string_view stored, PathSyntax syntax) {
    return entry_name_refusal(stored, syntax).value_or(unsafe_entry_text());
}

}  // namespace tf
