#include "platform/dir_walk.h"

#include <windows.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/dir_listing_faults.h"
#include "platform/win32/win_file.h"
#include "util/lang.h"

namespace tf::platform {
namespace {

WalkKind kind_of(FileType t) {
    switch (t) {
        case FileType::Directory: return WalkKind::Folder;
        case FileType::Symlink: return WalkKind::Link;
        case FileType::Regular: return WalkKind::File;
        default: return WalkKind::Other;
    }
}

void fill_status(WalkEntry& e, const FileInfo& st) {
    e.kind = kind_of(st.type);
    e.status_known = true;
    e.size = (e.kind == WalkKind::File || e.kind == WalkKind::Other) ? st.size : 0;
    const win::SplitTime mtime = win::split_ns(st.mtime_ns);
    e.mtime_seconds = mtime.seconds;
    e.mtime_nanoseconds = mtime.nanoseconds;
    e.device = st.id.device;
    e.inode = st.id.inode;
}

// One entered folder: its open search and what its `leave` call reports.
struct Frame {
    HANDLE find = INVALID_HANDLE_VALUE;
    bool pending = false;  // `data` holds a name not reported yet (the search's first)
    WIN32_FIND_DATAW data{};
    std::size_t path_len = 0;  // length of the folder's path in the UTF-8 buffer
    std::size_t wide_len = 0;  // and in the wide one
    std::size_t names_read = 0;
    WalkEntry folder;  // views are rebuilt from the buffer when it is left
    std::size_t name_offset = 0;
};

class Walk {
public:
    Walk(const std::filesystem::path& root, const WalkOptions& options, const WalkVisitor& visitor)
        : options_(options), visitor_(visitor), faults_(current_dir_listing_faults()), root_(root) {
        std::wstring w = root.native();
        while (w.size() > 1 && (w.back() == L'\\' || w.back() == L'/') && w[w.size() - 2] != L':') w.pop_back();
        path_ = win::to_utf8(w);
        rel_offset_ = path_.size() + (path_.ends_with('\\') || path_.ends_with('/') ? 0 : 1);
    }
    ~Walk() {
        for (auto& f : stack_) ::FindClose(f.find);
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    WalkEnd run() {
        if (cancelled()) return WalkEnd::Cancelled;
        if (path_.empty()) {
            report_error(path_,
                         Error{std::string(tr("Le chemin du dossier est vide", "The folder path is empty")), {}});
            return WalkEnd::Finished;
        }
        auto wide = win::wide_path(root_);
        if (!wide) {
            report_error(path_, wide.error());
            return WalkEnd::Finished;
        }
        wide_ = *wide;
        while (wide_.size() > 1 && wide_.back() == L'\\' && wide_[wide_.size() - 2] != L':') wide_.pop_back();
        auto st = stat_info(root_);
        if (!st) {
            report_error(path_, st.error());
            return WalkEnd::Finished;
        }
        WalkEntry root;
        fill_status(root, *st);
        root.path = path_;
        root_device_ = root.device;
        root.enters = root.kind == WalkKind::Folder;
        visitor_.entry(root);
        if (!root.enters) return WalkEnd::Finished;
        enter(root, 0);
        while (!stack_.empty()) {
            if (cancelled()) {
                while (!stack_.empty()) pop();
                return WalkEnd::Cancelled;
            }
            step();
        }
        return WalkEnd::Finished;
    }

private:
    bool cancelled() const { return options_.cancel && options_.cancel->load(std::memory_order_relaxed); }

    void report_error(std::string_view path, const Error& e) {
        if (visitor_.error) visitor_.error(path, e);
    }

    // Opens the search of the folder whose path is the whole buffer and pushes it; when
    // it cannot be opened, reports it and calls its `leave` at once.
    void enter(const WalkEntry& folder, std::size_t name_offset) {
        std::optional<Error> err;
        Frame f;
        if (faults_ && faults_->open) {
            if (auto e = faults_->open(std::filesystem::path(win::to_wide(path_)))) err = os_error(*e);
        }
        if (!err) {
            std::wstring pattern = wide_;
            if (pattern.back() != L'\\') pattern += L'\\';
            pattern += L'*';
            f.find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &f.data, FindExSearchNameMatch, nullptr,
                                        FIND_FIRST_EX_LARGE_FETCH);
            if (f.find == INVALID_HANDLE_VALUE) {
                if (::GetLastError() != ERROR_FILE_NOT_FOUND) err = win::last_error();
            } else {
                f.pending = true;
            }
        }
        if (err) {
            report_error(path_, *err);
            if (visitor_.leave) visitor_.leave(folder);
            return;
        }
        f.path_len = path_.size();
        f.wide_len = wide_.size();
        f.folder = folder;
        f.folder.path = {};
        f.folder.rel = {};
        f.folder.name = {};
        f.name_offset = name_offset;
        stack_.push_back(f);
    }

    void pop() {
        Frame f = stack_.back();
        stack_.pop_back();
        if (f.find != INVALID_HANDLE_VALUE) ::FindClose(f.find);
        path_.resize(f.path_len);
        wide_.resize(f.wide_len);
        if (visitor_.leave) {
            WalkEntry e = f.folder;
            set_views(e, f.name_offset);
            visitor_.leave(e);
        }
        if (!stack_.empty()) {
            path_.resize(stack_.back().path_len);
            wide_.resize(stack_.back().wide_len);
        }
    }

    void set_views(WalkEntry& e, std::size_t name_offset) const {
        e.path = path_;
        if (e.depth == 0) return;
        e.rel = std::string_view(path_).substr(rel_offset_);
        e.name = std::string_view(path_).substr(name_offset);
    }

    bool on_current_path(std::uint64_t device, std::uint64_t inode) const {
        for (const auto& f : stack_)
            if (f.folder.device == device && f.folder.inode == inode) return true;
        return false;
    }

    // Reads one name of the innermost folder and reports it, or leaves the folder at its end.
    void step() {
        Frame& top = stack_.back();
        const std::size_t parent_len = top.path_len;
        const std::size_t parent_wide_len = top.wide_len;
        if (faults_ && faults_->read) {
            if (auto e = faults_->read(std::filesystem::path(win::to_wide(path_)), top.names_read)) {
                report_error(path_, os_error(*e));
                pop();
                return;
            }
        }
        if (top.find == INVALID_HANDLE_VALUE) {  // an empty folder
            pop();
            return;
        }
        if (!top.pending) {
            if (!::FindNextFileW(top.find, &top.data)) {
                if (::GetLastError() != ERROR_NO_MORE_FILES) report_error(path_, win::last_error());
                pop();
                return;
            }
        }
        top.pending = false;
        ++top.names_read;
        const WIN32_FIND_DATAW d = top.data;
        const std::wstring_view n = d.cFileName;
        if (n == L"." || n == L"..") return;

        const std::size_t depth = stack_.size();
        if (path_.back() != '\\' && path_.back() != '/') path_ += '/';
        if (wide_.back() != L'\\') wide_ += L'\\';
        const std::size_t name_offset = path_.size();
        const std::string name = win::to_utf8(n);
        path_ += name;
        wide_ += n;

        WalkEntry e;
        e.depth = depth;
        const bool dir = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool link = (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && win::is_link_tag(d.dwReserved0);
        e.kind = link ? WalkKind::Link : dir ? WalkKind::Folder : WalkKind::File;
        auto restore = [&] {
            path_.resize(parent_len);
            wide_.resize(parent_wide_len);
        };
        if (options_.with_status || e.kind == WalkKind::Folder) {
            std::optional<Error> err;
            FileInfo st;
            if (faults_ && faults_->status) {
                if (auto f = faults_->status(std::filesystem::path(win::to_wide(path_.substr(0, parent_len))), name))
                    err = os_error(*f);
            }
            if (!err) {
                // Device and inode come from the item itself; a link is not followed.
                auto got = win::open_item_w(wide_, FILE_READ_ATTRIBUTES, false);
                auto info = got ? win::info_of_handle(got->get()) : Result<FileInfo>(std::unexpected(got.error()));
                if (info) st = *info;
                else err = info.error();
            }
            if (err) {
                if (err->os_code != ENOENT) report_error(path_, *err);  // a vanished entry goes unsaid
                restore();
                return;
            }
            fill_status(e, st);
        }
        if (e.kind == WalkKind::Folder) {
            if (options_.one_device && e.device != root_device_) e.mount_point = true;
            else if (on_current_path(e.device, e.inode)) e.on_path = true;
            else e.enters = true;
        }
        set_views(e, name_offset);
        visitor_.entry(e);
        if (e.enters) enter(e, name_offset);    // may move the stack: `top` is not used below
        if (stack_.size() == depth) restore();  // not entered, or could not be opened
    }

    const WalkOptions& options_;
    const WalkVisitor& visitor_;
    std::shared_ptr<const DirListingFaults> faults_;
    std::filesystem::path root_;
    // The path of the innermost folder, or of the entry being reported: the root as given,
    // then "/" between names, as on every system (archive member names are built from it).
    std::string path_;
    std::wstring wide_;  // the same in the long wide form the system takes
    std::size_t rel_offset_ = 0;
    std::uint64_t root_device_ = 0;
    std::vector<Frame> stack_;
};

}  // namespace

WalkEnd walk_dir(const std::filesystem::path& root, const WalkOptions& options, const WalkVisitor& visitor) {
    Walk walk(root, options, visitor);
    return walk.run();
}

}  // namespace tf::platform
