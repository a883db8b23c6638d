/*
 * Finds the PNG icon for a file name by reading the desktop's MIME and icon theme files directly.
 * The name is matched against globs to get a type, the type becomes a list of icon names from
 * specific to generic, and the theme folders are searched for the first name present, at the best
 * fitting size. Parsed files and folder listings sit in one cached Database, rebuilt when the data
 * folders named by the environment change. The public lookups hold g_mutex while they use it, and
 * the helpers that take a Database rely on that.
 */
#include "platform/shell_icons.h"

#include <dirent.h>
#include <fnmatch.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/linux/icon_theme.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;

// A variable set to an empty string counts as unset, as the XDG base directory rules ask.
std::string env_or(const char* name, std::string fallback) {
    const char* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? std::string(v) : std::move(fallback);
}

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::size_t i = 0;
    // The bound includes s.size(), so a trailing separator yields a last empty field: "a:" gives
    // "a" and "", and empty input gives one empty field. With no separator left, min turns npos
    // into the end, i becomes size + 1 and the loop stops.
    while (i <= s.size()) {
        const std::size_t j = std::min(s.find(sep, i), s.size());
        out.emplace_back(s.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// One line of a globs2 file: names that match the pattern have this type. The weight ranks
// competing matches, and case is ignored unless the line carries the cs flag.
struct Glob {
    int weight = 50;
    std::string type;
    std::string pattern;
    bool case_sensitive = false;
};

// One icon folder of a theme with the pixel sizes it serves, taken from its section in
// index.theme. find_icon asks matches first and falls back on distance when no folder that has the
// file serves the wanted size.
struct ThemeDir {
    enum class Kind { Fixed, Scalable, Threshold };
    std::string subdir;
    int size = 0, min_size = 0, max_size = 0, threshold = 2;
    Kind kind = Kind::Threshold;

    bool matches(int px) const {
        switch (kind) {
            case Kind::Fixed: return px == size;
            case Kind::Scalable: return min_size <= px && px <= max_size;
            // Size 48 with threshold 2 serves 46 to 50 pixels.
            case Kind::Threshold: return size - threshold <= px && px <= size + threshold;
        }
        return false;
    }
    int distance(int px) const {
        switch (kind) {
            case Kind::Fixed: return std::abs(size - px);
            case Kind::Scalable:
                if (px < min_size) return min_size - px;
                if (px > max_size) return px - max_size;
                return 0;
            case Kind::Threshold:
                // The distance runs to the near edge of the range, not to the nominal size: for 32
                // pixels, size 48 with threshold 2 is 46 - 32 = 14 away.
                if (px < size - threshold) return (size - threshold) - px;
                if (px > size + threshold) return px - (size + threshold);
                return 0;
        }
        return 0;
    }
};

struct Theme {
    std::string name;
    std::vector<ThemeDir> dirs;
    // Set once an index.theme could be opened; find_icon passes over themes without one.
    bool found = false;
};

// What was parsed for one list of data folders. build_database fills the lists up front, while
// listings and listed_themes fill on demand, so even a lookup changes the object and needs the
// lock. ListedDir points into themes and listings, so themes must stay unchanged once listed_dirs
// has run.
struct Database {
    std::vector<fs::path> data_dirs;  // highest priority first
    std::vector<Glob> globs;
    std::unordered_map<std::string, std::string> icons;
    std::unordered_map<std::string, std::string> generic_icons;
    std::vector<fs::path> icon_bases;  // <data dir>/icons
    std::vector<Theme> themes;         // Adwaita, hicolor
    // File names of each theme folder, read on first use (absent folder: empty set).
    std::unordered_map<std::string, std::unordered_set<std::string>> listings;

    const std::unordered_set<std::string>& listing(const fs::path& dir) {
        auto it = listings.find(dir.native());
        // An empty set is a cached answer as well, so an absent folder is not opened again. Files
        // added to a folder later are not seen until the database is rebuilt.
        if (it != listings.end()) return it->second;
        std::unordered_set<std::string> names;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                std::string_view n(e->d_name);
                if (n.ends_with(".png")) names.emplace(n);
            }
            ::closedir(d);
        }
        return listings.emplace(dir.native(), std::move(names)).first->second;
    }

    // A theme folder with its file names.
    struct ListedDir {
        const ThemeDir* dir;
        fs::path path;
        const std::unordered_set<std::string>* names;  // in `listings`, whose nodes stay put
    };
    // Each theme's folders in lookup order (its folders, each under every icon base),
    // listed on first use.
    std::vector<std::optional<std::vector<ListedDir>>> listed_themes;

    const std::vector<ListedDir>& listed_dirs(std::size_t theme) {
        if (listed_themes.size() < themes.size()) listed_themes.resize(themes.size());
        std::optional<std::vector<ListedDir>>& out = listed_themes[theme];
        if (!out) {
            out.emplace();
            const Theme& t = themes[theme];
            // Two subfolders under three icon bases give six entries: the first subfolder under
            // each base, then the second. For one subfolder, the base of higher priority thus
            // comes first.
            for (const ThemeDir& d : t.dirs)
                for (const fs::path& base : icon_bases) {
                    fs::path dir = base / t.name / d.subdir;
                    const auto& names = listing(dir);
                    out->push_back(ListedDir{&d, std::move(dir), &names});
                }
        }
        return *out;
    }
};

// Lists the user's data folder first, then the system folders in their given order; the readers
// take this order as priority. With HOME=/home/u and neither XDG variable set, the result is
// /home/u/.local/share, /usr/local/share, /usr/share.
std::vector<fs::path> data_dirs_now() {
    std::vector<fs::path> out;
    const std::string home = env_or("HOME", "");
    out.emplace_back(env_or("XDG_DATA_HOME", home.empty() ? std::string() : home + "/.local/share"));
    for (const std::string& d : split(env_or("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
        if (!d.empty()) out.emplace_back(d);
    // Without HOME and XDG_DATA_HOME the first entry is an empty path, which would otherwise turn
    // into paths relative to the current directory.
    std::erase_if(out, [](const fs::path& p) { return p.empty(); });
    return out;
}

void read_globs(Database& db) {
    std::set<std::string> blocked;  // types whose globs of lower-priority folders are dropped
    for (const fs::path& dir : db.data_dirs) {
        std::ifstream in(dir / "mime" / "globs2");
        if (!in) continue;
        // A __NOGLOBS__ line drops the type's globs from lower-priority folders but not from its
        // own file. The types are therefore gathered apart and join blocked only after the whole
        // file is read.
        std::set<std::string> blocked_here;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const std::vector<std::string> f = split(line, ':');
            // A line holds weight, type and pattern, then optional comma-separated flags:
            // 50:image/png:*.png has three fields and no flags.
            if (f.size() < 3) continue;
            Glob g;
            g.weight = std::atoi(f[0].c_str());
            g.type = f[1];
            g.pattern = f[2];
            if (g.pattern == "__NOGLOBS__") {
                blocked_here.insert(g.type);
                continue;
            }
            if (blocked.contains(g.type)) continue;
            if (f.size() > 3)
                for (const std::string& flag : split(f[3], ','))
                    if (flag == "cs") g.case_sensitive = true;
            db.globs.push_back(std::move(g));
        }
        blocked.insert(blocked_here.begin(), blocked_here.end());
    }
}

// Reads type:icon lines, cut at the first colon, from the data folders in priority order. A folder
// without the file adds nothing.
void read_pairs(Database& db, const char* file, std::unordered_map<std::string, std::string>& out) {
    for (const fs::path& dir : db.data_dirs) {
        std::ifstream in(dir / "mime" / file);
        std::string line;
        while (in && std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const std::size_t c = line.find(':');
            if (c == std::string::npos) continue;
            out.emplace(line.substr(0, c), std::string(trim(std::string_view(line).substr(c + 1))));  // first wins
        }
    }
}

void read_theme(Database& db, Theme& theme) {
    for (const fs::path& base : db.icon_bases) {
        std::ifstream in(base / theme.name / "index.theme");
        if (!in) continue;
        theme.found = true;
        // The whole file is gathered before any section is used, because the Directories entry
        // names sections that may follow it.
        std::map<std::string, std::map<std::string, std::string>> sections;
        std::string section, line;
        while (std::getline(in, line)) {
            const std::string_view t = trim(line);
            if (t.empty() || t.front() == '#') continue;
            if (t.front() == '[' && t.back() == ']') {
                section = std::string(t.substr(1, t.size() - 2));
                continue;
            }
            const std::size_t eq = t.find('=');
            if (eq == std::string_view::npos) continue;
            sections[section][std::string(trim(t.substr(0, eq)))] = std::string(trim(t.substr(eq + 1)));
        }
        for (const std::string& sub : split(sections["Icon Theme"]["Directories"], ',')) {
            // Checking with contains first matters, since operator[] would create an empty section
            // for a listed name that has none.
            if (sub.empty() || !sections.contains(sub)) continue;
            auto& kv = sections[sub];
            if (!kv.contains("Size")) continue;
            // Sizes are compared as plain pixels, so folders for scaled displays, such as Scale=2,
            // are left out. A missing Scale counts as 1.
            if (kv.contains("Scale") && std::atoi(kv["Scale"].c_str()) != 1) continue;
            ThemeDir d;
            d.subdir = sub;
            d.size = std::atoi(kv["Size"].c_str());
            // Missing bounds fall back to Size, so a Scalable folder of size 48 without them
            // serves 48 only.
            d.min_size = kv.contains("MinSize") ? std::atoi(kv["MinSize"].c_str()) : d.size;
            d.max_size = kv.contains("MaxSize") ? std::atoi(kv["MaxSize"].c_str()) : d.size;
            if (kv.contains("Threshold")) d.threshold = std::atoi(kv["Threshold"].c_str());
            // A missing Type reads as an empty string here and ends up as Threshold.
            const std::string& type = kv["Type"];
            d.kind = type == "Fixed"      ? ThemeDir::Kind::Fixed
                     : type == "Scalable" ? ThemeDir::Kind::Scalable
                                          : ThemeDir::Kind::Threshold;
            theme.dirs.push_back(std::move(d));
        }
        return;  // the first index.theme found describes the theme
    }
}

// The order of steps matters: the readers walk data_dirs, and read_theme walks icon_bases, so each
// must be filled before. The order of the theme names is the search order in find_icon.
std::unique_ptr<Database> build_database(std::vector<fs::path> dirs) {
    auto db = std::make_unique<Database>();
    db->data_dirs = std::move(dirs);
    read_globs(*db);
    read_pairs(*db, "icons", db->icons);
    read_pairs(*db, "generic-icons", db->generic_icons);
    for (const fs::path& d : db->data_dirs) db->icon_bases.push_back(d / "icons");
    for (const char* name : {"Adwaita", "hicolor"}) {
        Theme t;
        t.name = name;
        read_theme(*db, t);
        db->themes.push_back(std::move(t));
    }
    return db;
}

// Guards g_key and g_db, and with them the caches that lookups fill inside the database.
std::mutex g_mutex;
// The data folders g_db was built from, each followed by a newline, to notice a changed
// environment.
std::string g_key;
std::unique_ptr<Database> g_db;

// The database for the current environment (lock held by the caller).
Database& database() {
    std::vector<fs::path> dirs = data_dirs_now();
    std::string key;
    for (const fs::path& d : dirs) {
        key += d.native();
        key.push_back('\n');
    }
    if (!g_db || key != g_key) {
        // This destroys the old database, so callers must not keep references into it after they
        // release the lock; the public functions return copies.
        g_db = build_database(std::move(dirs));
        g_key = std::move(key);
    }
    return *g_db;
}

// Returns the type of the matching glob with the highest weight, then the longest pattern. At
// equal weight a.tar.gz takes *.tar.gz (8 characters) over *.gz (4). On a full tie the glob read
// first stays, which favours the higher-priority folder. No match gives nullopt.
std::optional<std::string> mime_for(Database& db, std::string_view name) {
    // fnmatch needs a terminated string, which a string_view does not promise.
    const std::string n(name);
    const Glob* best = nullptr;
    for (const Glob& g : db.globs) {
        if (::fnmatch(g.pattern.c_str(), n.c_str(), g.case_sensitive ? 0 : FNM_CASEFOLD) != 0) continue;
        if (best == nullptr || g.weight > best->weight ||
            (g.weight == best->weight && g.pattern.size() > best->pattern.size()))
            best = &g;
    }
    if (best == nullptr) return std::nullopt;
    return best->type;
}

// Builds the icon names to try, most specific first and without duplicates. For image/png with no
// entry in either map the list is image-png, image-x-generic, text-x-generic; without a type only
// text-x-generic remains.
std::vector<std::string> names_for(Database& db, const std::optional<std::string>& mime) {
    std::vector<std::string> out;
    auto add = [&](std::string s) {
        if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
    };
    if (mime) {
        if (auto it = db.icons.find(*mime); it != db.icons.end()) add(it->second);
        std::string dashed = *mime;
        std::replace(dashed.begin(), dashed.end(), '/', '-');
        add(dashed);
        if (auto it = db.generic_icons.find(*mime); it != db.generic_icons.end()) {
            add(it->second);
        } else {
            const std::size_t slash = mime->find('/');
            add(mime->substr(0, slash) + "-x-generic");
        }
    }
    add("text-x-generic");
    return out;
}

std::optional<fs::path> find_icon(Database& db, const std::vector<std::string>& names, int px) {
    // Names outer, themes inner: a more specific name in hicolor (where applications
    // install their icons) beats the generic fallback of Adwaita.
    for (const std::string& name : names) {
        const std::string file = name + ".png";
        for (std::size_t t = 0; t < db.themes.size(); ++t) {
            if (!db.themes[t].found) continue;
            const auto& dirs = db.listed_dirs(t);
            // The first folder that serves the size and has the file wins; failing that, the
            // nearest size is taken, the earlier folder on a tie. Both passes finish before the
            // next theme is tried, so an off-size icon in Adwaita beats an exact one of the same
            // name in hicolor.
            for (const Database::ListedDir& d : dirs)
                if (d.dir->matches(px) && d.names->contains(file)) return d.path / file;
            const Database::ListedDir* best = nullptr;
            int best_distance = 0;
            for (const Database::ListedDir& d : dirs) {
                if (!d.names->contains(file)) continue;
                const int dist = d.dir->distance(px);
                if (best == nullptr || dist < best_distance) {
                    best = &d;
                    best_distance = dist;
                }
            }
            if (best != nullptr) return best->path / file;
        }
    }
    return std::nullopt;
}

}  // namespace

// Builds the database and lists the theme folders ahead of time, so the first icon lookup is
// spared those disk reads.
void prepare_shell_icons() {
    std::lock_guard lock(g_mutex);
    Database& db = database();
    for (std::size_t t = 0; t < db.themes.size(); ++t) (void)db.listed_dirs(t);  // only warms the cache
}

std::optional<std::string> mime_type_for_name(std::string_view name) {
    std::lock_guard lock(g_mutex);
    return mime_for(database(), name);
}

std::vector<std::string> icon_names_for_mime(const std::optional<std::string>& mime) {
    std::lock_guard lock(g_mutex);
    return names_for(database(), mime);
}

std::optional<std::filesystem::path> find_theme_icon(const std::vector<std::string>& names, int size_px) {
    std::lock_guard lock(g_mutex);
    return find_icon(database(), names, size_px);
}

std::optional<std::filesystem::path> shell_icon_file(std::string_view name, bool is_dir, bool large) {
    std::lock_guard lock(g_mutex);
    Database& db = database();
    // Folders skip the globs, so a folder called photo.png still gets a folder icon.
    const std::vector<std::string> names =
        is_dir ? std::vector<std::string>{"folder", "inode-directory"} : names_for(db, mime_for(db, name));
    return find_icon(db, names, large ? 48 : 16);
}

std::optional<RgbaPixels> shell_icon_pixels(std::string_view name, bool is_dir, bool large) {
    // The lock is released when this call returns, so reading and decoding the image does not hold
    // up other lookups.
    const std::optional<fs::path> file = shell_icon_file(name, is_dir, large);
    if (!file) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    // The last argument asks for four channels whatever the file holds, so the buffer has w * h *
    // 4 bytes: 9216 for a 48 by 48 icon. The unique_ptr frees it on each return below.
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(stbi_load(file->c_str(), &w, &h, &channels, 4),
                                                                      &stbi_image_free);
    if (!pixels || w <= 0 || h <= 0) return std::nullopt;
    RgbaPixels out;
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    return out;
}

}  // namespace tf::platform
