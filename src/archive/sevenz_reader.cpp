#include "archive/sevenz_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "archive/entry_paths.h"
#include "archive/libarchive_loader.h"
#include "platform/positional_file.h"
#include "platform/thread_locale.h"
#include "util/lang.h"

namespace tf {
namespace {

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

// The archive open on its file: the file outlives the reader that reads it.
struct OpenArchive {
    platform::PositionalFile file;
    std::unique_ptr<archive, ArchiveFree> reader;
};

Error encrypted_7z_error() {
    return Error{std::string(tr("archive 7z chiffree : aucun mot de passe ne peut etre donne",
                                "encrypted 7z archive: no password can be given")),
                 std::nullopt};
}

// The name of a 7z method the library does not decode, by its id in the archive.
std::string coder_name(std::uint64_t id) {
    switch (id) {
        case 0x0A: return "ARM64";
        case 0x0B: return "RISC-V";
        case 0x040109: return "Deflate64";
        case 0x4F71101: return "Zstandard";
        case 0x4F71102: return "Brotli";
        case 0x4F71104: return "LZ4";
        case 0x4F71105: return "LZ5";
        case 0x4F71106: return "Lizard";
        default: return fmt::format("0x{:X}", id);
    }
}

// The method named by the library's refusal of a coder ("Unexpected codec ID: a",
// "Unknown codec ID: 4f71101"): its id, none for any other text.
std::optional<std::uint64_t> refused_coder(std::string_view text) {
    for (std::string_view lead : {"Unexpected codec ID: ", "Unknown codec ID: "}) {
        if (!text.starts_with(lead)) continue;
        const std::string_view hex = text.substr(lead.size());
        std::uint64_t id = 0;
        const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), id, 16);
        if (ec != std::errc() || end == hex.data()) return std::nullopt;
        return id;
    }
    return std::nullopt;
}

Error unsupported_coder_error(std::uint64_t id) {
    return Error{
        std::string(tr("methode de compression 7z non prise en charge : ", "unsupported 7z compression method: ")) +
            coder_name(id),
        std::nullopt};
}

// The library's text for what failed, in the program's own words where the library
// speaks of a method it lacks or of headers it cannot decrypt; `fr` and `en` when it
// gives none.
Error library_error(archive* a, std::string_view fr, std::string_view en) {
    const char* text = archive_error_string(a);
    if (text == nullptr || *text == '\0') return Error{std::string(tr(fr, en)), std::nullopt};
    const std::string_view said = text;
    if (auto id = refused_coder(said)) return unsupported_coder_error(*id);
    if (said.starts_with("The archive header is encrypted")) return encrypted_7z_error();
    return Error{std::string(said), std::nullopt};
}

Result<OpenArchive> open_7z(const std::filesystem::path& path) {
    auto file = platform::PositionalFile::open(path);
    if (!file) return std::unexpected(file.error());
    if (auto loaded = libarchive_library().status(); !loaded) return std::unexpected(std::move(loaded.error()));
    OpenArchive out{std::move(*file), std::unique_ptr<archive, ArchiveFree>(archive_read_new())};
    archive* a = out.reader.get();
    if (a == nullptr)
        return std::unexpected(Error{std::string(tr("memoire insuffisante", "out of memory")), std::nullopt});
    archive_read_support_format_7zip(a);
    if (archive_read_open_fd(a, out.file.fd(), 64 * 1024) != ARCHIVE_OK)
        return std::unexpected(library_error(a, "archive 7z illisible", "unreadable 7z archive"));
    return out;
}

// Seconds and nanoseconds since 1970 as file-time ticks; none past the range that a
// signed 64-bit count of ticks holds.
std::optional<FileTime> ticks_of(std::int64_t seconds, long nanoseconds) {
    constexpr std::int64_t kMaxSeconds =
        std::numeric_limits<std::int64_t>::max() / 10'000'000 - kFileTimeUnixOffsetSeconds;
    if (seconds < -kFileTimeUnixOffsetSeconds || seconds >= kMaxSeconds) return std::nullopt;
    const FileTime t = file_time_from_unix(seconds, static_cast<std::uint32_t>(nanoseconds < 0 ? 0 : nanoseconds));
    if (t > static_cast<FileTime>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return t;
}

SevenZipEntry entry_of(archive_entry* e) {
    SevenZipEntry out;
    const char* name = archive_entry_pathname_utf8(e);
    if (name == nullptr) name = archive_entry_pathname(e);
    if (name != nullptr) out.name = name;
    out.is_dir = archive_entry_filetype(e) == AE_IFDIR;
    out.size_declared = archive_entry_size_is_set(e) && archive_entry_size(e) >= 0;
    if (out.size_declared) out.size = static_cast<std::uint64_t>(archive_entry_size(e));
    if (archive_entry_mtime_is_set(e)) out.modified = ticks_of(archive_entry_mtime(e), archive_entry_mtime_nsec(e));
    if (archive_entry_atime_is_set(e)) out.accessed = ticks_of(archive_entry_atime(e), archive_entry_atime_nsec(e));
    if (archive_entry_birthtime_is_set(e))
        out.created = ticks_of(archive_entry_birthtime(e), archive_entry_birthtime_nsec(e));
    return out;
}

}  // namespace

Result<std::vector<SevenZipEntry>> read_7z_entries(const std::filesystem::path& path) {
    platform::ScopedUtf8Locale utf8;
    auto open = open_7z(path);
    if (!open) return std::unexpected(open.error());
    archive* a = open->reader.get();
    std::vector<SevenZipEntry> out;
    for (;;) {
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return std::unexpected(library_error(a, "archive 7z endommagee", "damaged 7z archive"));
        out.push_back(entry_of(e));
    }
    return out;
}

Result<void> read_7z_member(const std::filesystem::path& path, std::string_view name, const ByteSink& sink) {
    platform::ScopedUtf8Locale utf8;
    // Two passes at most: the stored names first, then the normalised ones. The headers are
    // read at open; finding the entry decodes nothing.
    for (int pass = 0; pass < 2; ++pass) {
        auto open = open_7z(path);
        if (!open) return std::unexpected(open.error());
        archive* a = open->reader.get();
        for (;;) {
            archive_entry* e = nullptr;
            const int r = archive_read_next_header(a, &e);
            if (r == ARCHIVE_EOF) break;
            if (r < ARCHIVE_WARN)
                return std::unexpected(library_error(a, "archive 7z endommagee", "damaged 7z archive"));
            const char* stored = archive_entry_pathname_utf8(e);
            if (stored == nullptr) stored = archive_entry_pathname(e);
            if (stored == nullptr) continue;
            const bool match = pass == 0 ? std::string_view(stored) == name : sevenz_index_name(stored) == name;
            if (!match) continue;
            if (archive_entry_filetype(e) == AE_IFDIR)
                return std::unexpected(
                    Error{fmt::format("{} \"{}\"", tr("c'est un dossier :", "it is a folder:"), name), std::nullopt});
            char buf[64 * 1024];
            for (;;) {
                const la_ssize_t n = archive_read_data(a, buf, sizeof buf);
                if (n < 0) return std::unexpected(library_error(a, "donnees 7z endommagees", "damaged 7z data"));
                if (n == 0) return {};
                if (auto w = sink(buf, static_cast<std::size_t>(n)); !w) return std::unexpected(w.error());
            }
        }
    }
    return std::unexpected(
        Error{fmt::format("{} \"{}\"", tr("aucun membre nomme", "no member named"), name), std::nullopt});
}

// --- the walk ---

struct SevenZipDataReader::State {
    archive* reader = nullptr;  // null: the data is `text` (a link's target, or nothing)
    std::string text;
    std::size_t at = 0;
    bool ended = false;
    // Data read from the library before the step saw the entry, handed out first; then
    // the error that read met, if any.
    std::string ahead;
    std::size_t ahead_at = 0;
    std::optional<Error> pending;
};

SevenZipDataReader::SevenZipDataReader() : s_(std::make_unique<State>()) {}
SevenZipDataReader::SevenZipDataReader(SevenZipDataReader&&) noexcept = default;
SevenZipDataReader& SevenZipDataReader::operator=(SevenZipDataReader&&) noexcept = default;
SevenZipDataReader::~SevenZipDataReader() = default;

Result<std::size_t> SevenZipDataReader::read(void* buf, std::size_t n) {
    State& s = *s_;
    if (s.ended || n == 0) return 0;
    if (s.reader == nullptr) {
        const std::size_t take = std::min(n, s.text.size() - s.at);
        std::memcpy(buf, s.text.data() + s.at, take);
        s.at += take;
        if (take == 0) s.ended = true;
        return take;
    }
    if (s.ahead_at < s.ahead.size()) {
        const std::size_t take = std::min(n, s.ahead.size() - s.ahead_at);
        std::memcpy(buf, s.ahead.data() + s.ahead_at, take);
        s.ahead_at += take;
        return take;
    }
    if (s.pending) {
        s.ended = true;
        Error e = std::move(*s.pending);
        s.pending.reset();
        return std::unexpected(std::move(e));
    }
    const la_ssize_t got = archive_read_data(s.reader, buf, n);
    if (got < 0) {
        s.ended = true;
        return std::unexpected(library_error(s.reader, "donnees 7z endommagees", "damaged 7z data"));
    }
    if (got == 0) s.ended = true;
    return static_cast<std::size_t>(got);
}

Result<void> SevenZipDataReader::discard() {
    char buf[16 * 1024];
    for (;;) {
        auto n = read(buf, sizeof buf);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return {};
    }
}

struct SevenZipArchive::State {
    OpenArchive open;
    archive_entry* first = nullptr;  // the first header, read by open()
    bool at_end = false;             // open() met the end already
};

SevenZipArchive::SevenZipArchive() = default;
SevenZipArchive::SevenZipArchive(SevenZipArchive&&) noexcept = default;
SevenZipArchive& SevenZipArchive::operator=(SevenZipArchive&&) noexcept = default;
SevenZipArchive::~SevenZipArchive() = default;

Result<SevenZipArchive> SevenZipArchive::open(const std::filesystem::path& path) {
    platform::ScopedUtf8Locale utf8;
    auto open = open_7z(path);
    if (!open) return std::unexpected(open.error());
    SevenZipArchive out;
    out.s_ = std::make_unique<State>();
    out.s_->open = std::move(*open);
    archive* a = out.s_->open.reader.get();
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) out.s_->at_end = true;
    else if (r < ARCHIVE_WARN) return std::unexpected(library_error(a, "archive 7z endommagee", "damaged 7z archive"));
    else out.s_->first = e;
    return out;
}

Result<WalkStep> SevenZipArchive::walk(const SevenZipStep& step) {
    platform::ScopedUtf8Locale utf8;
    State& s = *s_;
    archive* a = s.open.reader.get();
    std::vector<SevenZipEntry> held_back;
    archive_entry* e = s.first;
    bool end = s.at_end;
    s.first = nullptr;
    s.at_end = true;
    while (!end) {
        SevenZipEntry entry = entry_of(e);
        const auto type = archive_entry_filetype(e);
        if (type == AE_IFLNK) {
            entry.is_link = true;
            const char* target = archive_entry_symlink_utf8(e);
            if (target == nullptr) target = archive_entry_symlink(e);
            SevenZipDataReader data;
            data.s_->text = target != nullptr ? target : "";
            entry.size = data.s_->text.size();
            entry.size_declared = true;
            auto r = step(entry, data);
            if (!r) return r;
            if (*r == WalkStep::Stop) return WalkStep::Stop;
        } else if (entry.is_dir || (entry.size_declared && entry.size == 0)) {
            held_back.push_back(std::move(entry));
        } else {
            if (archive_entry_is_data_encrypted(e)) return std::unexpected(encrypted_7z_error());
            SevenZipDataReader data;
            data.s_->reader = a;
            // The first piece is read before the step sees the entry: a method the
            // library lacks fails this entry and every later one of its block, so that
            // refusal ends the walk, said once for the archive. Any other failure is the
            // entry's, met by the step when it reads.
            SevenZipDataReader::State& d = *data.s_;
            d.ahead.resize(64 * 1024);
            const la_ssize_t got = archive_read_data(a, d.ahead.data(), d.ahead.size());
            if (got < 0) {
                d.ahead.clear();
                Error failure = library_error(a, "donnees 7z endommagees", "damaged 7z data");
                const char* said = archive_error_string(a);
                if (said != nullptr && refused_coder(said)) return std::unexpected(std::move(failure));
                d.pending = std::move(failure);
            } else {
                d.ahead.resize(static_cast<std::size_t>(got));
                if (got == 0) d.ended = true;
            }
            auto r = step(entry, data);
            if (!r) return r;
            if (*r == WalkStep::Stop) return WalkStep::Stop;
            if (!data.s_->ended) {
                // The rest of the entry, so that the next one starts at its own data; a
                // failure here is the block's, and ends the walk.
                if (auto d = data.discard(); !d) return std::unexpected(d.error());
            }
        }
        const int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return std::unexpected(library_error(a, "archive 7z endommagee", "damaged 7z archive"));
    }
    for (const SevenZipEntry& entry : held_back) {
        SevenZipDataReader empty;
        auto r = step(entry, empty);
        if (!r) return r;
        if (*r == WalkStep::Stop) return WalkStep::Stop;
    }
    return WalkStep::Continue;
}

}  // namespace tf
