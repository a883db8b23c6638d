#pragma once
// The background jobs that work on a remote location: removing remote items, uploading
// local files and folders into a remote folder, and downloading remote items into a
// local folder (optionally checked against the `.sha256` the server publishes). Each job
// opens a connection of its own with the connector taken when it started, never asks a
// question and reports only through its message channel.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"
#include "platform/thread.h"
#include "remote/remote_connect.h"
#include "remote/remote_fs.h"
#include "remote/remote_location.h"
#include "remote/remote_tree.h"
#include "util/path_compare.h"
#include "zembops/job.h"
#include "zembops/job_protocol.h"

namespace tf {

// One remote item to remove.
struct RemoteDeleteItem {
    std::string remote_path;
    bool is_dir = false;
    bool operator==(const RemoteDeleteItem&) const = default;
};

// One unit of work of an upload or a download, planned before anything moves.
struct RemoteTransferItem {
    std::string remote_path;
    std::filesystem::path local_path;
    std::uint64_t size = 0;  // 0 for a folder and for a file whose size could not be read
    bool is_dir = false;
    // An upload's file as its walk saw it: what is sent must still be that file.
    std::optional<platform::FileId> local_id;
    // Non-empty: the item is not transferred, for this reason (a server name that cannot
    // be a local name); the job reports it as an item error.
    std::string refusal = {};
    bool operator==(const RemoteTransferItem& o) const {
        return remote_path == o.remote_path && local_path == o.local_path && size == o.size && is_dir == o.is_dir &&
               refusal == o.refusal;
    }
};

// One selected entry of a remote tab, handed to a download.
struct RemoteSourceItem {
    std::string remote_path;
    std::string name;
    std::uint64_t size = 0;
    bool is_dir = false;
    bool operator==(const RemoteSourceItem&) const = default;
};

// A name from the server may become a local path part: a single plain name, without
// '\', '/', ':' or NUL, never "." or ".."; on a system of drives never a device name either
// (CON, NUL, COM1, ...: see is_drive_system_special_name), which would write to the device,
// nor a name ending in a dot or a space, which the system's programs cannot open.
bool server_name_usable_locally(std::string_view name, PathSyntax syntax = kLocalPathSyntax);
// Why a server name is not usable locally (in the interface language); none when it is.
std::optional<std::string> server_name_refusal(std::string_view name, PathSyntax syntax = kLocalPathSyntax);

// The bounds of a transfer's plan: a walk lists folders down to `max_depth` levels below
// a chosen folder, and a plan holds at most `max_items` items (folders included), so a
// tree without end, in depth or in width, ends the plan with an error instead of the
// program's stack or memory.
inline constexpr std::size_t kTransferPlanMaxItems = 1'000'000;
struct TransferPlanLimits {
    int max_depth = kRemoteTreeMaxDepth;
    std::size_t max_items = kTransferPlanMaxItems;
};

// Appends the item at `local` (remote path `remote`) and, for a folder (links followed),
// everything below it: folders before their contents, entries in byte order of their
// names. A folder already visited (same device and inode) is appended but not entered
// again; a folder that cannot be listed is appended without contents. Fails, with what
// was appended so far left in `out`, when a folder lies deeper than the limit or the
// plan would hold more items than it.
Result<void> collect_upload_items(const std::filesystem::path& local, const std::string& remote,
                                  std::vector<RemoteTransferItem>& out, const TransferPlanLimits& limits = {});

// Appends the item and, for a folder, everything below it in the server's listing order.
// A folder that cannot be listed is appended without contents; an entry whose name is
// not usable locally is appended with its refusal, and nothing below it. Fails as
// collect_upload_items does when a limit is met.
Result<void> collect_download_items(RemoteFs& fs, const std::string& remote, const std::filesystem::path& local,
                                    bool is_dir, std::uint64_t size, std::vector<RemoteTransferItem>& out,
                                    const TransferPlanLimits& limits = {});

// What a ticker reports about the file in transfer.
struct TickerInputs {
    zembops::Path current;
    std::shared_ptr<ProgressCounter> counter;
    std::uint64_t base = 0;  // bytes done by the job when the file started
    std::uint64_t files_done = 0;
    std::uint64_t files_total = 0;
    std::uint64_t bytes_total = 0;
};

inline constexpr std::chrono::milliseconds kTickerPeriod{150};

// The progress ticker of a job's files, on one thread for the whole job (a thread of its
// own for each file would cost its start and its end on every small file). While it follows
// a file it sends, every `period`, a Progress of that file with bytes_done = base + the
// counter. Without a thread (none could be started) the files move without ticker reports.
class ProgressTicker {
public:
    explicit ProgressTicker(zembops::JobReporter reporter, std::chrono::nanoseconds period = kTickerPeriod);
    ~ProgressTicker();
    ProgressTicker(const ProgressTicker&) = delete;
    ProgressTicker& operator=(const ProgressTicker&) = delete;

    // Follows the file of `inputs`, in place of any other: its first report comes a period
    // from now.
    void follow(TickerInputs inputs);
    // Follows no file; once it returns, nothing more is sent of the file it followed.
    void stop_following();

private:
    void run(zembops::JobReporter reporter);

    std::chrono::nanoseconds period_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<TickerInputs> inputs_;
    std::uint64_t generation_ = 0;  // raised by each follow and stop_following
    bool stopping_ = false;
    platform::ScopedThread thread_;
};

// The workers, run on the job's thread; each connects with `connect`.
void remote_delete_job(const RemoteLocation& location, const std::vector<RemoteDeleteItem>& items,
                       zembops::JobReporter& reporter, Receiver<zembops::JobControl>& control,
                       const RemoteConnector& connect = remote_connect_by_protocol);
void remote_upload_job(const RemoteLocation& location, const std::vector<std::filesystem::path>& sources,
                       const std::string& destination, zembops::JobReporter& reporter,
                       Receiver<zembops::JobControl>& control,
                       const RemoteConnector& connect = remote_connect_by_protocol);
void remote_download_job(const RemoteLocation& location, const std::vector<RemoteSourceItem>& items,
                         const std::filesystem::path& destination, bool verify, zembops::JobReporter& reporter,
                         Receiver<zembops::JobControl>& control,
                         const RemoteConnector& connect = remote_connect_by_protocol);

// The start closures of the queue: the job started takes remote_connector() of that
// moment (on the thread that starts it) to its worker.
zembops::StartFn spawn_remote_delete_job(RemoteLocation location, std::vector<RemoteDeleteItem> items);
zembops::StartFn spawn_upload_job(RemoteLocation location, std::vector<std::filesystem::path> sources,
                                  std::string destination);
zembops::StartFn spawn_download_job(RemoteLocation location, std::vector<RemoteSourceItem> items,
                                    std::filesystem::path destination, bool verify);

}  // namespace tf
