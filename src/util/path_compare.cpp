/*
 * Splits path texts into a root component and names with one cursor; comparison, hashing, the
 * prefix test, parent and last name are all built on that walk. They therefore agree on what
 * counts as a component: "a//b/." is "a", "b" for each of them. ".." is an ordinary name here and
 * is not resolved. Names are views into the caller's text, while a root may be a view into the
 * cursor and must not outlive it.
 */
#include "util/path_compare.h"

namespace tf {

namespace {
bool is_drive_sep(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

// Parses the root and leaves i_ where next() starts looking for names. For the "/" and "\" roots
// i_ stays 0, because next() skips leading separators itself. backslash_ is computed from
// virtual_, so virtual_ must stay declared before it.
PathComponentCursor::PathComponentCursor(std::string_view p, PathSyntax syntax)
    : s_(p), virtual_(is_virtual_path(p, syntax)), backslash_(virtual_ || syntax == PathSyntax::Drive) {
    if (p.empty()) return;
    if (virtual_) {
        root_ = root_text_ = "\\";
        rooted_ = true;
    } else if (syntax == PathSyntax::Slash || !(p.size() >= 2 && ((is_ascii_letter(p[0]) && p[1] == ':') ||
                                                                  (is_drive_sep(p[0]) && is_drive_sep(p[1]))))) {
        if (p.front() == '/' || (syntax == PathSyntax::Drive && p.front() == '\\')) {
            root_ = root_text_ = "/";
            rooted_ = true;
        }
    } else if (p[1] == ':') {
        // A drive: "C:" then, when rooted, a separator. The letter compares without regard
        // to case (c:\ and C:\ are one drive): the component is its capital.
        share_root_ = {upper_ascii(p[0]), ':'};
        // root_ is a view of share_root_, which must not change from here on; root_text_ views the
        // caller's text and so keeps the letter's case.
        root_ = share_root_;
        root_text_ = p.substr(0, 2);
        i_ = 2;
        // "C:x" has a root component but is not rooted; the functions below use this to tell it
        // from "C:\x".
        rooted_ = p.size() > 2 && is_drive_sep(p[2]);
    } else {
        // A share: two separators, the server's name, a separator, the share's name.
        std::size_t j = 2;
        while (j < p.size() && !is_drive_sep(p[j])) ++j;
        // Steps over the separator between server and share: "\\srv\pub\docs" ends with j = 9, the
        // root "\\srv\pub" and "docs" left for next(). With no share name, the root is the whole
        // text.
        if (j < p.size()) ++j;
        while (j < p.size() && !is_drive_sep(p[j])) ++j;
        share_root_.assign(p.substr(0, j));
        // Makes "//srv/pub" and "\\srv\pub" the same root. Letter case is left alone, so shares
        // compare byte for byte.
        for (char& c : share_root_)
            if (c == '/') c = '\\';
        root_ = share_root_;
        // A share's text form is the converted one too: the parent of "//srv/pub/a" is written
        // "\\srv\pub\".
        root_text_ = root_;
        i_ = j;
        rooted_ = true;
    }
    root_pending_ = !root_.empty();
}

std::vector<std::string> path_components(std::string_view p, PathSyntax syntax) {
    std::vector<std::string> out;
    PathComponentCursor cur(p, syntax);
    std::string_view c;
    while (cur.next(c)) out.emplace_back(c);
    return out;
}

// The views point into `p`, which must outlive the result. The root is left out by skipping the
// first component when there is one.
std::vector<std::string_view> path_names(std::string_view p, PathSyntax syntax) {
    std::vector<std::string_view> out;
    PathComponentCursor cur(p, syntax);
    std::string_view c;
    bool skip_root = cur.has_root();
    while (cur.next(c)) {
        if (skip_root) {
            skip_root = false;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

std::strong_ordering compare_paths(std::string_view a, std::string_view b, PathSyntax syntax) {
    if (a == b) return std::strong_ordering::equal;
    PathComponentCursor ca(a, syntax), cb(b, syntax);
    // Root components sort before names: compare a rooted and an unrooted path by the
    // presence of the root first, so that "/" never ties with a name.
    if (ca.has_root() != cb.has_root())
        return ca.has_root() ? std::strong_ordering::less : std::strong_ordering::greater;
    // The components alone cannot tell "C:x" from "C:\x", as both give "C:" and "x"; the unrooted
    // one sorts first.
    if (ca.root_is_rooted() != cb.root_is_rooted())
        return ca.root_is_rooted() ? std::strong_ordering::greater : std::strong_ordering::less;
    for (;;) {
        std::string_view x, y;
        const bool hx = ca.next(x);
        const bool hy = cb.next(y);
        // When one list is a prefix of the other, the shorter sorts first: "/a" before "/a/b".
        if (!hx || !hy) {
            if (hx == hy) return std::strong_ordering::equal;
            return hx ? std::strong_ordering::greater : std::strong_ordering::less;
        }
        // Whole names are compared, not the raw text: "a/b" sorts before "a-b" because "a" is a
        // prefix of "a-b", although '-' comes before '/' as a byte.
        const int c = x.compare(y);
        if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
}

std::size_t path_hash(std::string_view p, PathSyntax syntax) {
    PathComponentCursor cur(p, syntax);
    std::string_view c;
    // The seed separates "C:x" from "C:\x", which have the same components but are not equal in
    // compare_paths.
    std::size_t h = cur.has_root() && !cur.root_is_rooted() ? 1 : 0;
    while (cur.next(c)) h ^= std::hash<std::string_view>{}(c) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

bool path_text_is_under(std::string_view p, std::string_view r, PathSyntax syntax) {
    PathComponentCursor cp(p, syntax), cr(r, syntax);
    if (cp.has_root() != cr.has_root() || cp.root_is_rooted() != cr.root_is_rooted()) return false;
    for (;;) {
        std::string_view x, y;
        // `r` is advanced first, so equal paths return true. Whole names must match: "/data/ab" is
        // not under "/data/a". An empty `r` has no components and holds any path without a root.
        if (!cr.next(y)) return true;
        if (!cp.next(x)) return false;
        if (x != y) return false;
    }
}

std::optional<std::string> path_text_parent(std::string_view s, PathSyntax syntax) {
    PathComponentCursor cur(s, syntax);
    const bool virt = cur.is_virtual();
    std::vector<std::string_view> names = path_names(s, syntax);
    if (names.empty()) return std::nullopt;
    names.pop_back();
    const char sep = virt || syntax == PathSyntax::Drive ? '\\' : '/';
    std::string out;
    // The root is put back as written: "c:\a\b" gives "c:", then "\", then "a". "C:a" gives "C:"
    // with no separator, since adding one would turn it into the root of the drive.
    if (cur.has_root()) {
        out.append(cur.root_text());
        // A drive or share root keeps its separator when it had one; "/" and "\" are one.
        if (cur.root_is_rooted() && cur.root() != "/" && cur.root() != "\\") out.push_back(sep);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out.push_back(sep);
        out.append(names[i]);
    }
    if (out.empty()) out.push_back('.');
    return out;
}

std::optional<std::filesystem::path> path_parent(const std::filesystem::path& p) {
    std::optional<std::string> parent = path_text_parent(path_utf8(p));
    if (!parent) return std::nullopt;
    return path_from_utf8(std::move(*parent));
}

std::optional<std::string_view> path_text_last_name(std::string_view s, PathSyntax syntax) {
    PathComponentCursor cur(s, syntax);
    std::string_view c, last;
    bool any = false;
    bool skip_root = cur.has_root();
    while (cur.next(c)) {
        if (skip_root) {
            skip_root = false;
            continue;
        }
        // Overwritten until the walk ends, so trailing separators and "." have no effect:
        // "/a/b/./" gives "b".
        last = c;
        any = true;
    }
    if (!any) return std::nullopt;
    return last;
}

std::optional<std::string> path_last_name(const std::filesystem::path& p) {
    const std::string& text = path_utf8(p);
    const std::optional<std::string_view> last = path_text_last_name(text);
    if (!last) return std::nullopt;
    // The view points into `text`, so the name is copied before returning.
    return std::string(*last);
}

// `name` is appended without being examined. Unlike the / operator of std::filesystem, a leading
// separator in it does not replace the base: "/a" and "/b" give "/a//b", which still compares
// equal to "/a/b".
std::string path_text_join(std::string_view b, std::string_view name, PathSyntax syntax) {
    if (b.empty()) return std::string(name);
    const bool virt = is_virtual_path(b, syntax);
    const bool backslash = virt || syntax == PathSyntax::Drive;
    std::string out;
    out.reserve(b.size() + 1 + name.size());
    out.append(b);
    const char last = b.back();
    // Under Slash a final '\' belongs to the name, so a separator is still added after it.
    if (!(last == '/' || (backslash && last == '\\'))) out.push_back(backslash ? '\\' : '/');
    out.append(name);
    return out;
}

std::filesystem::path path_join(const std::filesystem::path& base, std::string_view name) {
    return path_from_utf8(path_text_join(path_utf8(base), name));
}

bool is_drive_system_special_name(std::string_view name) {
    if (name.find(':') != std::string_view::npos) return true;
    // The device is named by what comes before the first '.', blanks at its end left out.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string upper;
    for (char ch : base) upper.push_back(upper_ascii(ch));
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    // At least four bytes are needed, so a bare "COM" is an ordinary name and `number` below is
    // not empty.
    if (upper.size() < 4 || (!upper.starts_with("COM") && !upper.starts_with("LPT"))) return false;
    const std::string_view number = std::string_view(upper).substr(3);
    // "com1 .txt" is cut to "com1", raised to "COM1" and refused for its "1"; "COM10" leaves two
    // digits and passes.
    if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
    // Superscript one, two and three in UTF-8.
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace tf
