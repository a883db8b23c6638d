/*
 * Turns an AppConfig into indented JSON text and stores it as the configuration file. A save
 * builds the whole text in memory first, through Writer's nested object, member and array calls,
 * and touches the disk only once that text has proved to be valid UTF-8. One set of atomic-write
 * options serves both the file and the copy kept of a rejected one. A separate sweep deletes
 * leftover temporary files by the process id in their names; it has to run before the first save,
 * since it takes a file under this process's own id for a leftover.
 */
#include "app/config_write.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "app/config_paths.h"
#include "platform/atomic_write.h"
#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "platform/process.h"
#include "util/utf8.h"

namespace tf {
namespace {

// These names are the spelling used on disk, so changing one changes the file. A value that is not
// tested for gets the last name: any Theme but Light is written as Dark.
std::string_view name_of(Theme v) { return v == Theme::Light ? "Light" : "Dark"; }
std::string_view name_of(Lang v) { return v == Lang::En ? "En" : "Fr"; }
std::string_view name_of(PaneSide v) { return v == PaneSide::Right ? "Right" : "Left"; }
std::string_view name_of(SortOrder v) { return v == SortOrder::Desc ? "Desc" : "Asc"; }
std::string_view name_of(ViewMode v) {
    switch (v) {
        case ViewMode::Icons: return "Icons";
        case ViewMode::LargeIcons: return "LargeIcons";
        default: return "List";
    }
}
std::string_view name_of(RemoteProtocol v) {
    switch (v) {
        case RemoteProtocol::Sftp: return "Sftp";
        case RemoteProtocol::WebDav: return "WebDav";
        default: return "Ftp";
    }
}
std::string_view name_of(SortColumn v) {
    switch (v) {
        case SortColumn::Extension: return "Extension";
        case SortColumn::Size: return "Size";
        case SortColumn::Modified: return "Modified";
        default: return "Name";
    }
}

// A pretty printer with the layout.
class Writer {
public:
    // Every method appends here and config_to_json_text moves it out at the end, so one Writer
    // serves for one text.
    std::string out;
    bool valid = true;  // false once a text is not valid UTF-8

    void indent(int level) { out.append(static_cast<std::size_t>(2 * level), ' '); }

    // Bytes from 0x80 up are copied as they are, not escaped. An invalid text is still appended,
    // but valid then stays false and config_to_json_text drops the whole result.
    void string(std::string_view s) {
        if (!is_valid_utf8(s)) valid = false;
        out += '"';
        for (const char ch : s) {
            // Where char is signed, bytes from 0x80 up would be negative without this cast and
            // would pass the c < 0x20 test below.
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\t': out += "\\t"; break;
                case '\n': out += "\\n"; break;
                case '\f': out += "\\f"; break;
                case '\r': out += "\\r"; break;
                default:
                    if (c < 0x20) out += fmt::format("\\u00{:02x}", c);
                    else out += ch;
            }
        }
        out += '"';
    }
    void boolean(bool b) { out += b ? "true" : "false"; }
    void unsigned_int(std::uint64_t v) { out += fmt::format("{}", v); }
    void f32(float f) {
        // JSON has no number for infinity or NaN, and fmt would print them as bare words that no
        // JSON reader accepts.
        if (!std::isfinite(f)) {
            out += "null";
            return;
        }
        std::string t = fmt::format("{}", f);  // shortest text that reads back as f
        // 15 prints as "15" and becomes "15.0"; 1.25 and 1e+20 already hold a '.' or an 'e' and
        // stay as they are.
        if (t.find_first_of(".e") == std::string::npos) t += ".0";
        out += t;
    }
    template <class E>
    void enumeration(E v) {
        string(name_of(v));
    }

    // An object at `level`; `members` calls member() for each key.
    template <class F>
    void object(int level, F&& members) {
        // first_ and level_ are stacks, so an object opened inside members() has its own comma
        // state and indent, and the outer one's are back in force when it closes.
        out += '{';
        first_.push_back(true);
        level_.push_back(level);
        members();
        first_.pop_back();
        level_.pop_back();
        out += '\n';
        indent(level);
        out += '}';
    }
    // Starts a member of the innermost object; the value follows. Returns its level.
    int member(std::string_view key) {
        // The comma goes before each member except the first, so none trails the last. In the top
        // object, at level 0, a key is indented by two spaces and its value gets level 1.
        if (!first_.back()) out += ',';
        first_.back() = false;
        out += '\n';
        indent(level_.back() + 1);
        string(key);
        out += ": ";
        return level_.back() + 1;
    }
    // An array at `level`; `element(item, level)` writes one element.
    template <class C, class F>
    void array(int level, const C& items, F&& element) {
        if (items.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        // An array needs no stack entry: its comma flag is local and the level is handed to each
        // element.
        bool first = true;
        for (const auto& item : items) {
            if (!first) out += ',';
            first = false;
            out += '\n';
            indent(level + 1);
            element(item, level + 1);
        }
        out += '\n';
        indent(level);
        out += ']';
    }

    void tab_snapshot(const TabSnapshot& t, int level) {
        object(level, [&] {
            member("path");
            string(t.path);
            member("sort_column");
            enumeration(t.sort_column);
            member("sort_order");
            enumeration(t.sort_order);
            member("pinned");
            boolean(t.pinned);
        });
    }
    void pane_snapshot(const PaneSnapshot& p, int level) {
        object(level, [&] {
            const int l = member("tabs");
            array(l, p.tabs, [&](const TabSnapshot& t, int el) { tab_snapshot(t, el); });
            member("active");
            unsigned_int(p.active);
        });
    }
    void session(const TabSession& s, int level) {
        object(level, [&] {
            member("name");
            string(s.name);
            // member() is evaluated as an argument, so the key is in the text before the pane's
            // opening brace. The array calls in app_config rely on the same order.
            pane_snapshot(s.left, member("left"));
            pane_snapshot(s.right, member("right"));
            member("active_side");
            enumeration(s.active_side);
            member("view_mode");
            enumeration(s.view_mode);
            member("saved_at");
            string(s.saved_at);
        });
    }
    void remote_favorite(const RemoteFavorite& r, int level) {
        object(level, [&] {
            member("label");
            string(r.label);
            member("protocol");
            enumeration(r.protocol);
            member("host");
            string(r.host);
            member("port");
            unsigned_int(r.port);
            member("username");
            string(r.username);
            member("root_path");
            string(r.root_path);
            member("insecure_http");
            boolean(r.insecure_http);
            member("password_protected");
            if (r.password_protected) string(*r.password_protected);
            else out += "null";
        });
    }
    void app_config(const AppConfig& c) {
        object(0, [&] {
            member("theme");
            enumeration(c.theme);
            array(member("favorites"), c.favorites, [&](const std::string& p, int) { string(p); });
            member("left_path");
            string(c.left_path);
            member("right_path");
            string(c.right_path);
            member("show_hidden");
            boolean(c.show_hidden);
            array(member("window_size"), c.window_size, [&](float f, int) { f32(f); });
            member("font_size");
            f32(c.font_size);
            array(member("remote_favorites"), c.remote_favorites,
                  [&](const RemoteFavorite& r, int l) { remote_favorite(r, l); });
            member("view_mode");
            enumeration(c.view_mode);
            member("verify_after_copy");
            boolean(c.verify_after_copy);
            // An empty slot is written as null, not left out, so the sessions after it keep their
            // positions.
            array(member("sessions"), c.sessions, [&](const std::optional<TabSession>& s, int l) {
                if (s) session(*s, l);
                else out += "null";
            });
            member("active_session");
            if (c.active_session) unsigned_int(*c.active_session);
            else out += "null";
            member("lang");
            enumeration(c.lang);
            member("hide_about_on_startup");
            boolean(c.hide_about_on_startup);
            member("scale");
            f32(c.scale);
        });
    }

private:
    // One entry for each open object, innermost last. member() reads the back of both stacks, so
    // it may only be called from within an object's callback.
    std::vector<bool> first_;
    std::vector<int> level_;
};

// The config file's write: through a link to its target, mode 0600 whatever the umask,
// file and folder synced, written in place where no temporary file can be made.
constexpr std::string_view kConfigTempPrefix = ".tarnwickfiler-config-tmp-";
// Not used for writing here: the sweep below looks for it, in names where a '-' and more text
// follow the process id.
constexpr std::string_view kFileTempPrefix = ".tarnwickfiler-tmp-";

platform::AtomicWriteOptions config_write_options() {
    platform::AtomicWriteOptions o;
    o.mode = 0600;
    o.through_links = true;
    o.sync_folder = true;
    o.in_place_fallback = true;
    o.temp_prefix = std::string(kConfigTempPrefix);
    return o;
}

}  // namespace

std::optional<std::string> config_to_json_text(const AppConfig& config) {
    Writer w;
    w.app_config(config);
    if (!w.valid) return std::nullopt;
    // out is a member, not a local variable, so without the move the whole text would be copied.
    return std::move(w.out);
}

Result<void> write_config_file(const std::filesystem::path& path, std::string_view text) {
    auto written = platform::atomic_write_file(path, text, config_write_options());
    if (!written) return std::unexpected(std::move(written.error().error));
    return {};
}

// Done as far as possible and without any report: with no folder, or one that cannot be listed,
// the sweep just ends.
void remove_stale_config_temporaries() {
    const auto dirs = project_dirs();
    if (!dirs) return;
    auto entries = platform::list_dir(dirs->config_dir);
    if (!entries) return;
    const int self = platform::current_process_id();
    for (const auto& e : *entries) {
        if (e.type != platform::FileType::Regular) continue;
        std::string_view rest = e.name;
        if (rest.starts_with(kConfigTempPrefix)) {
            rest.remove_prefix(kConfigTempPrefix.size());
        } else if (rest.starts_with(kFileTempPrefix)) {
            rest.remove_prefix(kFileTempPrefix.size());
            // The process id ends at the first '-': "812-3" leaves "812". Without a '-', find
            // gives npos and the rest is kept whole.
            rest = rest.substr(0, rest.find('-'));
        } else {
            continue;
        }
        int pid = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        // The whole rest must be a positive number that fits an int. An empty rest, "812x" or a
        // number too large means the file cannot be tied to a process, so it is left alone.
        if (ec != std::errc() || end != rest.data() + rest.size() || pid <= 0) continue;
        // This run has saved nothing yet: a temporary under its own id is an earlier one's.
        if (pid != self && platform::process_exists(pid)) continue;
        (void)platform::remove_file(dirs->config_dir / e.name);  // a leftover left is tried again at the next start
    }
}

Result<void> save_config(const AppConfig& config, ConfigSaveState& state) {
    const std::optional<std::string> text = config_to_json_text(config);
    if (!text) {  // not representable as text: the file is not touched
        return std::unexpected(Error{"config: a path or text of the record is not valid UTF-8", {}});
    }
    const std::filesystem::path path = config_file_path();
    // The copy is tried at one save only: the flag is cleared even when the old file cannot be
    // read, is too large or cannot be copied, and the save goes on.
    if (state.keep_rejected_copy) {
        // Keep the file this run rejected at start before it is replaced.
        if (auto old = platform::read_whole_file(path, kConfigFileMaxBytes); old && !old->too_large) {
            std::filesystem::path bad = path;
            // += extends the file name itself, where /= would name an entry inside it.
            bad += ".bad";
            (void)write_config_file(bad, old->bytes);  // a copy kept when it can be, never required
        }
        state.keep_rejected_copy = false;
    }
    return write_config_file(path, *text);
}

void save_config_unreported(const AppConfig& config, ConfigSaveState& state) {
    (void)save_config(config, state);  // not reported: the setting stays in effect for this run
}

}  // namespace tf
