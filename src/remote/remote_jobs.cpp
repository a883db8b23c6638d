#include "remote/remote_jobs.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "platform/dest_tree.h"
#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "platform/name_case.h"
#include "platform/origin_mark.h"
#include "platform/thread.h"
#include "remote/remote_connect.h"
#include "remote/remote_names.h"
#include "remote/remote_tree.h"
#include "remote/transfer_control.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/name_claims.h"
#include "util/path_utf8.h"
#include "util/utf8.h"
#include "zembops/checksum/checksum.h"
#include "zembops/job_start.h"

namespace tf {
namespace {

using zembops::JobReporter;
using zembops::Path;
using Kind = TransferOutcome::Kind;

// A published side file larger than this holds no usable digest.
constexpr std::size_t kSideFileLimit = std::size_t{1} << 20;

std::string could_not_connect(const Error& e) {
    return fmt::format(fmt::runtime(tr("Connexion impossible : {}", "Could not connect: {}")), e.text);
}

// The final name of a local source as text; empty for a path without one.
std::string final_name(const std::filesystem::path& p) {
    std::filesystem::path name = p.filename();
    if (name.empty() && p.has_relative_path()) name = p.parent_path().filename();
    return lossy_utf8(path_utf8(name));
}

// A planned item whose folder, if it is one, is still to be listed, with its depth
// below the chosen item.
struct PendingItem {
    RemoteTransferItem item;
    int depth = 0;
};

Error too_many_items(const std::string& path, std::size_t limit) {
    return Error{fmt::format(fmt::runtime(tr("Trop d'elements a transferer (plus de {}) : {}",
                                             "Too many items to transfer (more than {}): {}")),
                             limit, path),
                 std::nullopt};
}

// The walk of a plan, depth first on an explicit stack: each item taken off the stack is
// appended to `out`, and `children(item, pending)` lists a folder's entries, in the order
// they are to be planned, into `pending`. A folder deeper than the limit, or a plan that
// would hold more items than the limit (those appended and those still waiting), ends the
// walk with the error.
template <class Children>
Result<void> walk_plan(RemoteTransferItem top, std::vector<RemoteTransferItem>& out, const TransferPlanLimits& limits,
                       Children&& children) {
    std::vector<PendingItem> stack;
    stack.push_back(PendingItem{std::move(top), 0});
    std::vector<RemoteTransferItem> listed;
    while (!stack.empty()) {
        PendingItem p = std::move(stack.back());
        stack.pop_back();
        if (p.item.is_dir && p.depth > limits.max_depth)
            return std::unexpected(folders_nested_too_deeply(p.item.remote_path));
        if (out.size() >= limits.max_items)
            return std::unexpected(too_many_items(p.item.remote_path, limits.max_items));
        out.push_back(p.item);
        if (!p.item.is_dir || !p.item.refusal.empty()) continue;  // a refused folder is not entered
        listed.clear();
        children(p.item, listed);
        if (out.size() + stack.size() + listed.size() > limits.max_items)
            return std::unexpected(too_many_items(p.item.remote_path, limits.max_items));
        // Pushed last to first, so the first entry is taken next.
        for (auto it = listed.rbegin(); it != listed.rend(); ++it)
            stack.push_back(PendingItem{std::move(*it), p.depth + 1});
    }
    return {};
}

// The plan's item for the local path: a folder (links followed) or a file with its size.
RemoteTransferItem upload_item(const std::filesystem::path& local, std::string remote) {
    auto info = platform::stat_info(local);
    const bool is_dir = info && info->type == platform::FileType::Directory;
    return RemoteTransferItem{std::move(remote), local, is_dir || !info ? 0 : info->size, is_dir,
                              info ? std::optional(info->id) : std::nullopt};
}

struct Counters {
    std::uint64_t files_total = 0;
    std::uint64_t bytes_total = 0;
    std::uint64_t files_done = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t failed = 0;
};

// Counts the planned files and their bytes and sends Started with them.
Counters start_plan(const std::vector<RemoteTransferItem>& plan, JobReporter& reporter) {
    Counters c;
    for (const auto& item : plan) {
        if (item.is_dir) continue;
        ++c.files_total;
        c.bytes_total += item.size;
    }
    reporter.started(c.files_total, c.bytes_total);
    return c;
}

// True (Cancelled sent) when the job must stop before its next item; waits while paused.
bool stop_before_item(const SharedJobControl& control, JobReporter& reporter) {
    if (!transfer_cancel_requested(control)) return false;
    reporter.cancelled();
    return true;
}

// The job's own connection; none when it fails, after its ItemError and Finished(0, 1).
std::unique_ptr<RemoteFs> connect_or_report(const RemoteConnector& connect, const RemoteLocation& location,
                                            const Path& error_path, JobReporter& reporter) {
    auto fs = connect(location, HostKeyCallback{});
    if (fs) return std::move(*fs);
    reporter.item_error(error_path, could_not_connect(fs.error()));
    reporter.finished(0, 1);
    return nullptr;
}

TickerInputs ticker_inputs(const Path& current, const std::shared_ptr<ProgressCounter>& counter, const Counters& c) {
    return TickerInputs{current, counter, c.bytes_done, c.files_done, c.files_total, c.bytes_total};
}

// A folder of a download's local side that could not be had: an item that is not a folder
// (a link among them, never followed) in its place is told as such.
std::string local_folder_error(const Error& e) {
    if (e.os_code == ENOTDIR)
        return std::string(
            tr("Un element qui n'est pas un dossier (un lien symbolique par exemple) occupe la place "
               "d'un dossier a la destination : il n'est pas suivi, rien n'est ecrit.",
               "An item that is not a folder (a symbolic link, for one) stands where a folder goes at "
               "the destination: it is not followed, nothing was written."));
    return e.text;
}
std::string not_the_planned_file_text() {
    return std::string(tr("Ce n'est plus le fichier prevu (un dossier sur son chemin a ete remplace) : non envoye.",
                          "This is no longer the file planned (a folder on its way was replaced): not sent."));
}
std::string not_in_destination_text() {
    return std::string(tr("Ce chemin ne se trouve pas dans le dossier de destination : rien n'est ecrit.",
                          "This path does not lie inside the destination folder: nothing was written."));
}

enum class Verified { Passed, Failed, Cancelled };

// Checks a downloaded file against the side file the server publishes beside it, or
// writes a local side file when the server publishes no usable one.
Verified verify_download(RemoteFs& fs, const std::string& remote, const std::filesystem::path& local,
                         const SharedJobControl& control, JobReporter& reporter) {
    const std::filesystem::path side = zembops::sidecar_path(local);
    std::optional<zembops::Digest> published;
    {
        // The server's side file, in memory up to its limit; it is kept beside the file
        // only when it holds a digest.
        std::string text;
        const DownloadSink into = [&](const char* data, std::size_t size) -> Result<void> {
            if (text.size() + size > kSideFileLimit) return std::unexpected(os_error(EFBIG));
            text.append(data, size);
            return {};
        };
        const TransferOutcome got =
            fs.download_into(remote + ".sha256", into, std::make_shared<ProgressCounter>(0), control);
        if (got.kind == Kind::Cancelled) {
            reporter.cancelled();
            return Verified::Cancelled;
        }
        if (got.kind == Kind::Completed && is_valid_utf8(text)) published = zembops::parse_sha256_text(text);
        if (published && !write_local_file(side, text)) published.reset();
    }
    std::string error;
    if (auto flushed = platform::flush_and_drop_cache(local); !flushed) {
        error =
            fmt::format(fmt::runtime(tr("Verification .sha256 impossible : {}", "Could not verify the .sha256: {}")),
                        flushed.error().text);
    } else if (auto digest = zembops::sha256_file(local); !digest) {
        error =
            fmt::format(fmt::runtime(tr("Verification .sha256 impossible : {}", "Could not verify the .sha256: {}")),
                        digest.error().text);
    } else if (published) {
        if (*published != *digest)
            error = std::string(
                tr("Verification echouee : l'empreinte SHA-256 du fichier telecharge ne correspond pas au .sha256 "
                   "publie par le serveur.",
                   "Verification failed: the SHA-256 checksum of the downloaded file does not match the .sha256 "
                   "published by the server."));
    } else if (auto written = zembops::write_sidecar(local, *digest); !written) {
        error = fmt::format(
            fmt::runtime(tr("Ecriture du .sha256 local impossible : {}", "Could not write the local .sha256: {}")),
            written.error().text);
    }
    if (error.empty()) return Verified::Passed;
    reporter.item_error(local, std::move(error));
    return Verified::Failed;
}

// The files of an upload plan from `at` up to the next folder, handed to the backend's
// run one at a time; each file's outcome is reported as it comes, in plan order. The
// ticker follows the file handed out last.
class PlanFiles final : public UploadRun {
public:
    PlanFiles(const std::vector<RemoteTransferItem>& plan, std::size_t& at, Counters& c, JobReporter& reporter,
              ProgressTicker& ticker)
        : plan_(plan), at_(at), c_(c), reporter_(reporter), ticker_(ticker) {}

    std::optional<UploadRunFile> next() override {
        if (at_ >= plan_.size() || plan_[at_].is_dir) return std::nullopt;
        const RemoteTransferItem& item = plan_[at_++];
        stop_ticker();
        // The file is opened here, links followed as the walk follows them, and must be the
        // file the walk saw: a folder on its way replaced since (by a link or another
        // folder) leads to another file, which is not sent. The backend then reads this
        // very file, by a name of the open file itself, while it is held open here.
        auto opened = platform::open_regular_file(item.local_path);
        std::string refused;
        if (!opened) refused = opened.error().text;
        else if (auto now = opened->info(); now && item.local_id && !(now->id == *item.local_id))
            refused = not_the_planned_file_text();
        if (!refused.empty()) {
            sending_.push_back(Sending{&item, std::nullopt});
            return UploadRunFile{item.local_path, item.remote_path, nullptr, std::move(refused)};
        }
        const std::filesystem::path source = platform::path_of_open_file(*opened).value_or(item.local_path);
        auto counter = std::make_shared<ProgressCounter>(0);
        ticker_.follow(ticker_inputs(item.local_path, counter, c_));
        sending_.push_back(Sending{&item, std::move(*opened)});
        return UploadRunFile{source, item.remote_path, std::move(counter)};
    }

    void finished(const TransferOutcome& out) override {
        if (sending_.empty()) return;
        const RemoteTransferItem& item = *sending_.front().item;
        sending_.pop_front();
        if (sending_.empty()) stop_ticker();  // the ticker's file
        if (out.kind == Kind::Completed) {
            c_.bytes_done += item.size;
            ++c_.files_done;
            reporter_.progress(item.local_path, c_.files_done, c_.files_total, c_.bytes_done, c_.bytes_total);
        } else {
            ++c_.failed;
            reporter_.item_error(item.local_path, out.error);
        }
    }

    void stop_ticker() { ticker_.stop_following(); }

private:
    struct Sending {
        const RemoteTransferItem* item;
        std::optional<platform::ReadFile> file;  // open while the backend reads it
    };
    const std::vector<RemoteTransferItem>& plan_;
    std::size_t& at_;
    Counters& c_;
    JobReporter& reporter_;
    std::deque<Sending> sending_;
    ProgressTicker& ticker_;
};

}  // namespace

std::optional<std::string> server_name_refusal(std::string_view name, PathSyntax syntax) {
    if (syntax == PathSyntax::Drive)
        if (auto why = drive_system_name_refusal(name)) return why;
    if (!remote_name_acceptable(name) || name.find(':') != std::string_view::npos)
        return std::string(
            tr("Nom du serveur impossible comme nom local (il contient / \\ : ou NUL, ou vaut . ou "
               "..) : non telecharge.",
               "A server name that cannot be a local name (it holds / \\ : or NUL, or is . or ..): "
               "not downloaded."));
    return std::nullopt;
}

bool server_name_usable_locally(std::string_view name, PathSyntax syntax) {
    return !server_name_refusal(name, syntax).has_value();
}

Result<void> collect_upload_items(const std::filesystem::path& local, const std::string& remote,
                                  std::vector<RemoteTransferItem>& out, const TransferPlanLimits& limits) {
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited;
    const auto children = [&](const RemoteTransferItem& folder, std::vector<RemoteTransferItem>& into) {
        auto info = platform::stat_info(folder.local_path);
        if (!info || info->type != platform::FileType::Directory) return;
        // A folder reached a second time (through a link) is created but not entered again.
        if (!visited.insert({info->id.device, info->id.inode}).second) return;
        auto listed = platform::list_dir(folder.local_path, /*follow_link=*/true);
        if (!listed) return;
        std::vector<std::string> names;
        names.reserve(listed->size());
        for (auto& e : *listed) names.push_back(std::move(e.name));
        std::stable_sort(names.begin(), names.end());  // byte order of the names
        for (const auto& name : names)
            into.push_back(upload_item(folder.local_path / path_from_utf8(name),
                                       remote_child_path(folder.remote_path, lossy_utf8(name))));
    };
    return walk_plan(upload_item(local, remote), out, limits, children);
}

Result<void> collect_download_items(RemoteFs& fs, const std::string& remote, const std::filesystem::path& local,
                                    bool is_dir, std::uint64_t size, std::vector<RemoteTransferItem>& out,
                                    const TransferPlanLimits& limits) {
    const auto children = [&](const RemoteTransferItem& folder, std::vector<RemoteTransferItem>& into) {
        auto listed = fs.list_dir(folder.remote_path);
        if (!listed) return;
        for (const RemoteEntry& e : *listed) {
            if (auto why = server_name_refusal(e.name)) {
                into.push_back(RemoteTransferItem{remote_child_path(folder.remote_path, e.name), folder.local_path,
                                                  e.size, e.is_dir, std::nullopt, std::move(*why)});
                continue;
            }
            into.push_back(RemoteTransferItem{remote_child_path(folder.remote_path, e.name),
                                              folder.local_path / path_from_utf8(e.name), e.is_dir ? 0 : e.size,
                                              e.is_dir});
        }
    };
    return walk_plan(RemoteTransferItem{remote, local, is_dir ? 0 : size, is_dir}, out, limits, children);
}

ProgressTicker::ProgressTicker(JobReporter reporter, std::chrono::nanoseconds period) : period_(period) {
    auto started = platform::ScopedThread::start([this, r = std::move(reporter)] { run(r); });
    if (started) thread_ = std::move(*started);
}

ProgressTicker::~ProgressTicker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ProgressTicker::follow(TickerInputs inputs) {
    {
        std::lock_guard lock(mutex_);
        inputs_ = std::move(inputs);
        ++generation_;
    }
    changed_.notify_all();
}

void ProgressTicker::stop_following() {
    {
        std::lock_guard lock(mutex_);
        if (!inputs_) return;
        inputs_.reset();
        ++generation_;
    }
    changed_.notify_all();
}

// Reports are sent with the lock held, so that stop_following waits for one being sent.
void ProgressTicker::run(JobReporter reporter) {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!inputs_) {
            changed_.wait(lock, [&] { return stopping_ || inputs_.has_value(); });
            continue;
        }
        const std::uint64_t generation = generation_;
        while (!changed_.wait_for(lock, period_, [&] { return stopping_ || generation_ != generation; })) {
            const TickerInputs& in = *inputs_;
            reporter.progress(in.current, in.files_done, in.files_total, in.base + in.counter->load(), in.bytes_total);
        }
    }
}

void remote_delete_job(const RemoteLocation& location, const std::vector<RemoteDeleteItem>& items,
                       JobReporter& reporter, Receiver<zembops::JobControl>& control, const RemoteConnector& connect) {
    const std::unique_ptr<RemoteFs> fs = connect_or_report(connect, location, Path(), reporter);
    if (!fs) return;
    const std::uint64_t total = items.size();
    std::uint64_t removed = 0;
    std::uint64_t failed_count = 0;
    reporter.started(total, 0);
    for (const RemoteDeleteItem& item : items) {
        if (zembops::poll_job_control(control)) {
            reporter.cancelled();
            return;
        }
        if (auto r = fs->remove_tree(item.remote_path, item.is_dir); r) {
            ++removed;
            reporter.progress(path_from_utf8(item.remote_path), removed, total, 0, 0);
        } else {
            ++failed_count;
            reporter.item_error(path_from_utf8(item.remote_path), r.error().text);
        }
    }
    reporter.finished(removed, failed_count);
}

void remote_upload_job(const RemoteLocation& location, const std::vector<std::filesystem::path>& sources,
                       const std::string& destination, JobReporter& reporter, Receiver<zembops::JobControl>& control,
                       const RemoteConnector& connect) {
    const SharedJobControl shared = make_shared_job_control(std::move(control));
    const std::unique_ptr<RemoteFs> fs = connect_or_report(connect, location, path_from_utf8(destination), reporter);
    if (!fs) return;
    std::vector<RemoteTransferItem> plan;
    for (const auto& source : sources) {
        const std::string name = final_name(source);
        if (name.empty()) continue;
        if (auto planned = collect_upload_items(source, remote_child_path(destination, name), plan); !planned) {
            reporter.item_error(source, planned.error().text);
            reporter.finished(0, 1);
            return;
        }
    }
    Counters c = start_plan(plan, reporter);
    ProgressTicker ticker(reporter);
    for (std::size_t at = 0; at < plan.size();) {
        if (plan[at].is_dir) {
            if (stop_before_item(shared, reporter)) return;
            (void)fs->create_dir(plan[at].remote_path);  // an existing folder is fine
            ++at;
            continue;
        }
        // The files up to the next folder, which the backend may overlap.
        PlanFiles files(plan, at, c, reporter, ticker);
        if (fs->upload_run(files, shared).kind == Kind::Cancelled) {
            files.stop_ticker();
            reporter.cancelled();
            return;
        }
    }
    reporter.finished(c.files_done, c.failed);
}

void remote_download_job(const RemoteLocation& location, const std::vector<RemoteSourceItem>& items,
                         const std::filesystem::path& destination, bool verify, JobReporter& reporter,
                         Receiver<zembops::JobControl>& control, const RemoteConnector& connect) {
    const SharedJobControl shared = make_shared_job_control(std::move(control));
    const std::unique_ptr<RemoteFs> fs = connect_or_report(connect, location, destination, reporter);
    if (!fs) return;
    std::vector<RemoteTransferItem> plan;
    for (const RemoteSourceItem& s : items) {
        if (auto why = server_name_refusal(s.name)) {
            plan.push_back(
                RemoteTransferItem{s.remote_path, destination, s.size, s.is_dir, std::nullopt, std::move(*why)});
            continue;
        }
        const std::filesystem::path local = destination / path_from_utf8(s.name);
        // Nothing is downloaded unless the whole plan could be made.
        if (auto planned = collect_download_items(*fs, s.remote_path, local, s.is_dir, s.size, plan); !planned) {
            reporter.item_error(local, planned.error().text);
            reporter.finished(0, 1);
            return;
        }
    }
    Counters c = start_plan(plan, reporter);
    // The local side is made from the destination down, one name at a time, never
    // through a link met below it: what the server names lands inside the destination.
    platform::DestTree tree(destination);
    // Two server names that are one local name (they differ in case where the destination
    // finds names without case): the first file downloaded keeps it.
    RunNameClaims claims(platform::folder_names_ignore_case(destination));
    std::set<std::vector<std::string>> swept;  // the folders cleared of stale temporaries
    ProgressTicker ticker(reporter);
    for (const RemoteTransferItem& item : plan) {
        if (stop_before_item(shared, reporter)) return;
        if (!item.refusal.empty() || (!item.is_dir && claims.held(path_utf8(item.local_path)))) {
            ++c.failed;
            reporter.item_error(path_from_utf8(item.remote_path),
                                item.refusal.empty() ? name_claimed_text() : item.refusal);
            continue;
        }
        const auto parts = platform::names_below(destination, item.local_path);
        if (!parts) {
            ++c.failed;
            reporter.item_error(item.local_path, not_in_destination_text());
            continue;
        }
        if (item.is_dir) {
            if (auto made = tree.make_dirs(*parts); !made) {
                ++c.failed;
                reporter.item_error(item.local_path, local_folder_error(made.error()));
            }
            continue;
        }
        const std::span<const std::string> folders(parts->data(), parts->size() - 1);
        if (auto made = tree.make_dirs(folders); !made) {
            ++c.failed;
            reporter.item_error(item.local_path, local_folder_error(made.error()));
            continue;
        }
        // A download ended by a kill while it replaced a file may have left its file under
        // a hidden temporary name: the first download into each folder removes those.
        if (swept.emplace(folders.begin(), folders.end()).second) tree.remove_stale_temporaries(folders);
        auto counter = std::make_shared<ProgressCounter>(0);
        TransferOutcome out;
        // Unnamed until complete: a failure, a cancel or a kill leaves nothing behind.
        ticker.follow(ticker_inputs(item.local_path, counter, c));
        out = fs->download(item.remote_path, tree, *parts, counter, shared);
        ticker.stop_following();
        switch (out.kind) {
            case Kind::Cancelled: reporter.cancelled(); return;
            case Kind::Failed:
                ++c.failed;
                reporter.item_error(item.local_path, out.error);
                continue;
            case Kind::Completed: break;
        }
        c.bytes_done += item.size;
        claims.claim(path_utf8(item.local_path));
        // A file from a server carries the Internet zone's mark, as a browser's download.
        if (auto marked = platform::write_origin_mark(item.local_path, platform::internet_origin_mark()); !marked) {
            ++c.failed;
            reporter.item_error(item.local_path, platform::origin_mark_failed_text(marked.error()));
            continue;
        }
        if (verify) {
            const Verified v = verify_download(*fs, item.remote_path, item.local_path, shared, reporter);
            if (v == Verified::Cancelled) return;
            if (v == Verified::Failed) ++c.failed;
        }
        ++c.files_done;
        reporter.progress(item.local_path, c.files_done, c.files_total, c.bytes_done, c.bytes_total);
    }
    reporter.finished(c.files_done, c.failed);
}

zembops::StartFn spawn_remote_delete_job(RemoteLocation location, std::vector<RemoteDeleteItem> items) {
    return [location = std::move(location), items = std::move(items)]() mutable {
        return zembops::launch_job(
            zembops::job_handle_title(zembops::JobKind::Delete, false, /*remote=*/true),
            [location, items, connect = remote_connector()](JobReporter& r, Receiver<zembops::JobControl>& c) {
                remote_delete_job(location, items, r, c, connect);
            });
    };
}

zembops::StartFn spawn_upload_job(RemoteLocation location, std::vector<std::filesystem::path> sources,
                                  std::string destination) {
    return
        [location = std::move(location), sources = std::move(sources), destination = std::move(destination)]() mutable {
            return zembops::launch_job(zembops::job_handle_title(zembops::JobKind::Upload),
                                       [location, sources, destination, connect = remote_connector()](
                                           JobReporter& r, Receiver<zembops::JobControl>& c) {
                                           remote_upload_job(location, sources, destination, r, c, connect);
                                       });
        };
}

zembops::StartFn spawn_download_job(RemoteLocation location, std::vector<RemoteSourceItem> items,
                                    std::filesystem::path destination, bool verify) {
    return [location = std::move(location), items = std::move(items), destination = std::move(destination),
            verify]() mutable {
        return zembops::launch_job(zembops::job_handle_title(zembops::JobKind::Download),
                                   [location, items, destination, verify, connect = remote_connector()](
                                       JobReporter& r, Receiver<zembops::JobControl>& c) {
                                       remote_download_job(location, items, destination, verify, r, c, connect);
                                   });
    };
}

}  // namespace tf
