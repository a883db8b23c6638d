#include "util/path_compare.h"

namespace tf {

std::vector<std::string_view> path_components(std::string_view p) {
    std::vector<std::string_view> out;
    PathComponentCursor cur(p);
    std::string_view c;
    while (cur.next(c)) out.push_back(c);
    return out;
}

std::vector<std::string_view> path_names(std::string_view p) {
    std::vector<std::string_view> out = path_components(p);
    if (!p.empty() && (p.front() == '/' || p.front() == '\\')) out.erase(out.begin());
    return out;
}

std::strong_ordering compare_paths(std::string_view a, std::string_view b) {
    if (a == b) return std::strong_ordering::equal;
    PathComponentCursor ca(a), cb(b);
    // Root components sort before names: compare a rooted and an unrooted path by the
    // presence of the root first, so that "/" never ties with a name.
    const bool ra = !a.empty() && (a.front() == '/' || a.front() == '\\');
    const bool rb = !b.empty() && (b.front() == '/' || b.front() == '\\');
    if (ra != rb) return ra ? std::strong_ordering::less : std::strong_ordering::greater;
    for (;;) {
        std::string_view x, y;
        const bool hx = ca.next(x);
        const bool hy = cb.next(y);
        if (!hx || !hy) {
            if (hx == hy) return std::strong_ordering::equal;
            return hx ? std::strong_ordering::greater : std::strong_ordering::less;
        }
        const int c = x.compare(y);
        if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
}

std::size_t path_hash(std::string_view p) {
    PathComponentCursor cur(p);
    std::string_view c;
    std::size_t h = 0;
    while (cur.next(c)) h ^= std::hash<std::string_view>{}(c) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

bool path_is_under(const std::filesystem::path& path, const std::filesystem::path& root) {
    const std::string_view p = path.native(), r = root.native();
    const bool rp = !p.empty() && (p.front() == '/' || p.front() == '\\');
    const bool rr = !r.empty() && (r.front() == '/' || r.front() == '\\');
    if (rp != rr) return false;
    PathComponentCursor cp(p), cr(r);
    for (;;) {
        std::string_view x, y;
        if (!cr.next(y)) return true;
        if (!cp.next(x)) return false;
        if (x != y) return false;
    }
}

std::optional<std::filesystem::path> path_parent(const std::filesystem::path& p) {
    const std::string_view s = p.native();
    const bool virt = is_virtual_path(s);
    const bool rooted = !s.empty() && (s.front() == '/' || s.front() == '\\');
    std::vector<std::string_view> names = path_names(s);
    if (names.empty()) return std::nullopt;
    names.pop_back();
    const char sep = virt ? '\\' : '/';
    std::string out;
    if (rooted) out.push_back(sep);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out.push_back(sep);
        out.append(names[i]);
    }
    if (out.empty()) out.push_back('.');
    return std::filesystem::path(std::move(out));
}

std::optional<std::string_view> path_last_name(const std::filesystem::path& p) {
    const std::string_view s = p.native();
    PathComponentCursor cur(s);
    const bool rooted = !s.empty() && (s.front() == '/' || s.front() == '\\');
    std::string_view c, last;
    bool any = false;
    bool first = true;
    while (cur.next(c)) {
        if (first && rooted) {
            first = false;
            continue;
        }
        first = false;
        last = c;
        any = true;
    }
    if (!any) return std::nullopt;
    return last;
}

std::filesystem::path path_join(const std::filesystem::path& base, std::string_view name) {
    const std::string& b = base.native();
    if (b.empty()) return std::filesystem::path(std::string(name));
    const bool virt = is_virtual_path(std::string_view(b));
    std::string out;
    out.reserve(b.size() + 1 + name.size());
    out.append(b);
    const char last = b.back();
    if (!(last == '/' || (virt && last == '\\'))) out.push_back(virt ? '\\' : '/');
    out.append(name);
    return std::filesystem::path(std::move(out));
}

}  // namespace tf
