#include "archive/archive_read.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "app/app.h"
#include "zembops/job_start.h"
#include "pane/listing.h"
#include "util/file_time.h"
#include "util/lang.h"

namespace tf {
namespace {

struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;

Result<Reader> open_reader(const std::filesystem::path& path) {
    Reader a(archive_read_new());
    if (!a) return std::unexpected(Error{"out of memory", std::nullopt});
    archive_read_support_format_zip(a.get());
    archive_read_support_format_7zip(a.get());
    archive_read_support_filter_all(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), 65536) != ARCHIVE_OK) {
        const char* e = archive_error_string(a.get());
        return std::unexpected(Error{e ? e : "cannot open the archive", archive_errno(a.get()) ? std::optional<int>(archive_errno(a.get())) : std::nullopt});
    }
    return a;
}

Error reader_error(archive* a) {
    const char* e = archive_error_string(a);
    return Error{e ? e : "archive read error", std::nullopt};
}

std::string_view trim_slashes(std::string_view s) {
    while (!s.empty() && s.front() == '/') s.remove_prefix(1);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool is_archive_extension(std::string_view ext) { return ascii_iequals(ext, "zip") || ascii_iequals(ext, "7z"); }

Result<std::vector<ArchiveIndexEntry>> read_archive_index(const std::filesystem::path& path) {
    auto a = open_reader(path);
    if (!a) return std::unexpected(a.error());
    std::vector<ArchiveIndexEntry> out;
    archive_entry* e = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a->get(), &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return std::unexpected(reader_error(a->get()));
        ArchiveIndexEntry m;
        const char* name = archive_entry_pathname_utf8(e);
        if (!name) name = archive_entry_pathname(e);
        m.name = name ? name : "";
        m.is_dir = archive_entry_filetype(e) == AE_IFDIR;
        m.size = archive_entry_size_is_set(e) ? static_cast<std::uint64_t>(archive_entry_size(e)) : 0;
        if (archive_entry_mtime_is_set(e))
            m.modified = file_time_from_unix(archive_entry_mtime(e), static_cast<std::uint32_t>(archive_entry_mtime_nsec(e)));
        out.push_back(std::move(m));
        archive_read_data_skip(a->get());
    }
    return out;
}

Result<std::string> extract_archive_member(const std::filesystem::path& path, std::string_view inner_name) {
    auto a = open_reader(path);
    if (!a) return std::unexpected(a.error());
    const std::string_view want = trim_slashes(inner_name);
    archive_entry* e = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a->get(), &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return std::unexpected(reader_error(a->get()));
        const char* name = archive_entry_pathname_utf8(e);
        if (!name) name = archive_entry_pathname(e);
        if (!name || trim_slashes(name) != want || archive_entry_filetype(e) == AE_IFDIR) {
            archive_read_data_skip(a->get());
            continue;
        }
        std::string bytes;
        char buf[65536];
        for (;;) {
            const la_ssize_t n = archive_read_data(a->get(), buf, sizeof buf);
            if (n < 0) return std::unexpected(reader_error(a->get()));
            if (n == 0) break;
            bytes.append(buf, static_cast<std::size_t>(n));
        }
        return bytes;
    }
    return std::unexpected(Error{std::string(tr("membre introuvable dans l'archive : ", "member not found in the archive: ")) +
                                     std::string(inner_name),
                                 std::nullopt});
}

bool enter_archive(App& app, PaneSide side, const std::filesystem::path& archive_path) {
    Tab& tab = active_tab(app.pane(side));
    if (!tab.is_local()) return false;
    const auto name = path_last_name(archive_path);
    if (!name) return false;
    if (!is_archive_extension(extension_of_name(*name))) return false;
    auto index = read_archive_index(archive_path);
    if (!index) {
        show_alert(app, std::string(tr("Ouverture de l'archive impossible", "Cannot open archive")), index.error().text);
        return true;
    }
    ArchiveTabState st;
    st.archive_path = archive_path;
    st.virtual_root = archive_virtual_root(app.next_archive_number++);
    st.index = std::move(*index);
    tab.path = st.virtual_root;
    tab.archive = std::move(st);
    tab.back.clear();
    tab.forward.clear();
    tab.filter.clear();
    tab.focus_filter = false;
    tab.selection.clear();
    tab.cursor = 0;
    tab_reload_listing(tab, app.config.show_hidden);
    tab.scroll_to_cursor = true;
    return true;
}

zembops::StartFn start_fn_extract_entries(std::filesystem::path archive, std::filesystem::path destination) {
    (void)destination;
    return zembops::unavailable_job_start(zembops::JobKind::Extract, {std::move(archive)});
}

}  // namespace tf
