#pragma once
// The remote backend interface `RemoteFs`, the listing row and the remote part of a tab.
// A remote tab lists with `list_dir` (remote/remote_tab.cpp); the eight operations are
// declared in the interface's order so that the FTP, WebDAV and SFTP backends fill them.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dest_tree.h"
#include "remote/remote_location.h"
#include "util/channel.h"
#include "util/error.h"
#include "util/file_time.h"
#include "zembops/cancel_flag.h"
#include "zembops/job.h"

namespace tf {

class TabLocation;

struct RemoteEntry {
    std::string name;        // never "." or ".."
    std::uint64_t size = 0;  // 0 when the server gives none
    std::optional<FileTime> modified;
    bool is_dir = false;  // folders only; a link is never a folder here
    bool operator==(const RemoteEntry&) const = default;
};

// The result of a download or an upload: Completed, Cancelled (no text) or Failed (text).
struct TransferOutcome {
    enum class Kind : std::uint8_t { Completed, Cancelled, Failed };
    Kind kind = Kind::Completed;
    std::string error;  // Failed only
};

// Bytes moved by one transfer; the backend only adds to it.
using ProgressCounter = std::atomic<std::uint64_t>;
// The job's receiving end of its control channel behind a mutex, shared by the job and
// whatever reads on its behalf (a reader handed to an HTTP client may run on another
// thread). The mutex is held for one control check.
struct SharedJobControlState {
    std::mutex mutex;
    tf::Receiver<zembops::JobControl> receiver;
};
using SharedJobControl = std::shared_ptr<SharedJobControlState>;

inline SharedJobControl make_shared_job_control(tf::Receiver<zembops::JobControl> receiver) {
    auto c = std::make_shared<SharedJobControlState>();
    c->receiver = std::move(receiver);
    return c;
}

// Where a download's bytes go, in order. An error stops the download, which then fails
// with the error's text.
using DownloadSink = std::function<Result<void>(const char* data, std::size_t size)>;

// Set by a transfer's reader when it stopped because of a cancel; read by the backend
// afterwards to tell a cancel from a real error.
using CancelFlag = zembops::CancelFlag;

// One file of a run of uploads, as the run hands it out.
struct UploadRunFile {
    std::filesystem::path local_path;
    std::string remote_path;
    std::shared_ptr<ProgressCounter> progress;  // the file's bytes as they are sent; may be null
    // Non-empty: the file is not sent, and its outcome, in its turn, is Failed with this text.
    std::string refusal = {};
};

// Files uploaded one after another (see RemoteFs::upload_run).
class UploadRun {
public:
    virtual ~UploadRun() = default;
    // The next file, or none once the run has ended. Asked before anything of the file
    // reaches the server.
    virtual std::optional<UploadRunFile> next() = 0;
    // The outcome of a file handed out by next, in the order they were handed out, once
    // every reply of the file has come (never Cancelled: a file a stop cut short has none).
    virtual void finished(const TransferOutcome& outcome) = 0;
};

// A connected backend; one object owns one connection, closed when it is destroyed.
// Remote paths are absolute '/'-separated texts built by the caller. Errors carry the
// protocol's or the system's own text. Used by one thread at a time.
class RemoteFs {
public:
    virtual ~RemoteFs() = default;
    // 1. The folder's entries in the server's order, without "." and "..".
    virtual Result<std::vector<RemoteEntry>> list_dir(const std::string& path) = 0;
    // 2.
    virtual Result<void> create_dir(const std::string& path) = 0;
    // 3.
    virtual Result<void> remove_file(const std::string& path) = 0;
    // 4. An empty folder.
    virtual Result<void> remove_dir(const std::string& path) = 0;
    // 5. Both full paths.
    virtual Result<void> rename(const std::string& from, const std::string& to) = 0;
    // 6. The remote file's bytes, handed to `sink` in order (what becomes of them is the
    // caller's: see download).
    virtual TransferOutcome download_into(const std::string& remote_path, const DownloadSink& sink,
                                          const std::shared_ptr<ProgressCounter>& progress,
                                          const SharedJobControl& control) = 0;
    // 7.
    virtual TransferOutcome upload(const std::filesystem::path& local_path, const std::string& remote_path,
                                   const std::shared_ptr<ProgressCounter>& progress,
                                   const SharedJobControl& control) = 0;
    // 8. A file with remove_file, a folder with its whole content.
    virtual Result<void> remove_tree(const std::string& path, bool is_dir) = 0;

    // The files of `run`, each sent as upload sends it, with the control asked before
    // each file whether to stop. A backend may overlap them: the next file opened while
    // the replies of those before it still come in. Completed once next has no file left;
    // Cancelled when the control asked to stop, after the outcomes of the files before the
    // one it cut short. This one sends them one at a time.
    virtual TransferOutcome upload_run(UploadRun& run, const SharedJobControl& control);

    // The remote file into `local_path` the way copies are written: unnamed in the folder
    // and put under its name only once complete and synced, replacing a file or link of
    // that name (a folder there is an error before anything moves). Failed, cancelled or
    // killed, the download leaves nothing; where the file system has no unnamed files,
    // the bytes go to a hidden temporary name renamed at the end, which a kill can leave.
    TransferOutcome download(const std::string& remote_path, const std::filesystem::path& local_path,
                             const std::shared_ptr<ProgressCounter>& progress, const SharedJobControl& control);
    // As download, into the file at `parts` below the root of `tree`: no link below the
    // root is followed, so the file lands inside the tree or nowhere.
    TransferOutcome download(const std::string& remote_path, platform::DestTree& tree,
                             std::span<const std::string> parts, const std::shared_ptr<ProgressCounter>& progress,
                             const SharedJobControl& control);
};

// `bytes` as the whole file `path`, put in place the way RemoteFs::download puts a
// download.
Result<void> write_local_file(const std::filesystem::path& path, std::string_view bytes);

// A tab's backend, shared by the GUI thread and the worker listing the tab's folder. Each
// holds the mutex for one call, so the backend is used by one thread at a time; the
// connection closes when the last holder lets go.
struct RemoteConnection {
    explicit RemoteConnection(std::unique_ptr<RemoteFs> backend) : fs(std::move(backend)) {}
    std::mutex mutex;
    std::unique_ptr<RemoteFs> fs;
};
using SharedRemoteConnection = std::shared_ptr<RemoteConnection>;

inline SharedRemoteConnection share_connection(std::unique_ptr<RemoteFs> backend) {
    if (!backend) return nullptr;
    return std::make_shared<RemoteConnection>(std::move(backend));
}

// The one message of a remote folder's background listing.
using RemoteListingResult = Result<std::vector<RemoteEntry>>;

// A background listing under way for a remote tab: its receiving end and the tab path it
// lists.
struct RemoteListingPending {
    Receiver<RemoteListingResult> receiver;
    std::filesystem::path folder;
};

// The remote part of a tab, in record order.
struct RemoteTabState {
    RemoteLocation location;
    std::filesystem::path virtual_root;  // \REMOTE\<scheme>\<host>_<port>
    SharedRemoteConnection connection;   // owned by the tab (and a listing under way)
    // Beyond the stored record: the listing under way, whether the folder is to be listed
    // again once it arrived (asked for while it ran), and the row to select when it is in.
    std::optional<RemoteListingPending> listing;
    bool relist = false;
    std::optional<std::filesystem::path> select_after_listing;

    // What a tab with this part shows (remote/remote_tab.cpp).
    static const TabLocation& tab_location();
};

inline std::string remote_join_path(const RemoteTabState& remote, const std::filesystem::path& tab_path) {
    return remote_join_path(remote.location.root_path, remote.virtual_root, tab_path);
}
inline std::string remote_url_text(const RemoteTabState& remote, const std::filesystem::path& tab_path) {
    return remote_url_text(remote.location, remote.virtual_root, tab_path);
}

}  // namespace tf
