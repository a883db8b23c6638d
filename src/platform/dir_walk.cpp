#include "platform/dir_walk.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/dir_listing_faults.h"
#include "platform/dir_walk_system.h"
#include "platform/native_text.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf::platform {
namespace {

// One entered folder: what its `leave` call reports (the system holds it open).
struct Frame {
    std::size_t path_len = 0;  // length of the folder's path in the walk's path buffer
    std::size_t names_read = 0;
    WalkEntry folder;  // views are rebuilt from the buffer when it is left
    std::size_t name_offset = 0;
};

class Walk {
public:
    Walk(const std::filesystem::path& root, const WalkOptions& options, const WalkVisitor& visitor)
        : options_(options), visitor_(visitor), faults_(current_dir_listing_faults()), folders_(root) {
        path_ = folders_.root_text();
        rel_offset_ = path_.size() + (!path_.empty() && is_path_separator(path_.back()) ? 0 : 1);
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
        WalkEntry root;
        if (auto err = folders_.root_status(root)) {
            report_error(path_, *err);
            return WalkEnd::Finished;
        }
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

    // Opens the folder whose path is the whole buffer and pushes it; when it cannot be
    // opened, reports it and calls its `leave` at once.
    void enter(const WalkEntry& folder, std::size_t name_offset) {
        std::optional<Error> err;
        if (faults_ && faults_->open) {
            if (auto e = faults_->open(path_from_utf8(path_))) err = os_error(*e);
        }
        if (!err) err = folders_.open(path_, name_offset);
        if (err) {
            report_error(path_, *err);
            if (visitor_.leave) visitor_.leave(folder);
            return;
        }
        Frame f;
        f.path_len = path_.size();
        f.folder = folder;
        f.folder.path = {};
        f.folder.rel = {};
        f.folder.name = {};
        f.folder.folders = nullptr;
        f.name_offset = name_offset;
        stack_.push_back(f);
    }

    void pop() {
        Frame f = stack_.back();
        stack_.pop_back();
        folders_.close();
        path_.resize(f.path_len);
        if (visitor_.leave) {
            WalkEntry e = f.folder;
            set_views(e, f.name_offset);
            visitor_.leave(e);
        }
        if (!stack_.empty()) path_.resize(stack_.back().path_len);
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
        if (faults_ && faults_->read) {
            if (auto e = faults_->read(path_from_utf8(path_), top.names_read)) {
                report_error(path_, os_error(*e));
                pop();
                return;
            }
        }
        WalkFolders::Name next;
        Error read_error;
        switch (folders_.read(next, read_error)) {
            case WalkFolders::Next::Name: break;
            case WalkFolders::Next::Failed: report_error(path_, read_error); [[fallthrough]];
            case WalkFolders::Next::End: pop(); return;
        }
        ++top.names_read;
        const std::string_view n = next.name;
        if (n == "." || n == "..") return;

        const std::size_t depth = stack_.size();
        if (!is_path_separator(path_.back())) path_ += '/';
        const std::size_t name_offset = path_.size();
        path_ += n;

        WalkEntry e;
        e.depth = depth;
        e.kind = next.kind;
        if (options_.with_status || !next.kind_known || e.kind == WalkKind::Folder) {
            std::optional<Error> err;
            if (faults_ && faults_->status) {
                if (auto f = faults_->status(path_from_utf8(path_.substr(0, parent_len)), path_.substr(name_offset)))
                    err = os_error(*f);
            }
            if (!err) err = folders_.status(path_, name_offset, e);
            if (err) {
                if (err->os_code != ENOENT) report_error(path_, *err);  // a vanished entry goes unsaid
                path_.resize(parent_len);
                return;
            }
        }
        if (e.kind == WalkKind::Folder) {
            if (options_.one_device && e.device != root_device_) e.mount_point = true;
            else if (on_current_path(e.device, e.inode)) e.on_path = true;
            else e.enters = true;
        }
        set_views(e, name_offset);
        e.folders = &folders_;
        visitor_.entry(e);
        if (e.enters) enter(e, name_offset);                   // may move the stack: `top` is not used below
        if (stack_.size() == depth) path_.resize(parent_len);  // not entered, or could not be opened
    }

    const WalkOptions& options_;
    const WalkVisitor& visitor_;
    std::shared_ptr<const DirListingFaults> faults_;
    WalkFolders folders_;
    // The path of the innermost folder, or of the entry being reported: the root as given,
    // then "/" between names, as on every system (archive member names are built from it).
    std::string path_;
    std::size_t rel_offset_ = 0;
    std::uint64_t root_device_ = 0;
    std::vector<Frame> stack_;
};

}  // namespace

WalkEnd walk_dir(const std::filesystem::path& root, const WalkOptions& options, const WalkVisitor& visitor) {
    Walk walk(root, options, visitor);
    return walk.run();
}

Result<ListedFile> open_walked_file(const WalkEntry& entry) {
    if (entry.folders == nullptr) return open_listed_regular_file(path_from_utf8(entry.path));
    return entry.folders->open_file(entry.path, entry.name);
}

std::filesystem::path walked_path(std::string_view path) {
    std::filesystem::path p = path_from_utf8(path);
    p.make_preferred();
    return p;
}

}  // namespace tf::platform
