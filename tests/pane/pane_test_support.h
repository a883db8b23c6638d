#pragma once
// Helpers of the pane tests: a temporary folder that removes itself, file makers, times
// set on items, and a folder-backed stand-in for a remote server.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "pane/tab.h"
#include "platform/file_ops.h"
#include "remote/remote_fs.h"
#include "support/file_times.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "util/file_time.h"
#include "util/path_utf8.h"

namespace tf::test {

// A remote server stood in for by a local folder: remote path "/a/b" is <root>/a/b. A
// folder is one the entry leads to (links followed); sizes and times are the entry's own.
class FolderRemoteFs : public RemoteFs {
public:
    explicit FolderRemoteFs(std::filesystem::path root) : root_(std::move(root)) {}
    std::optional<std::string> fail_with;  // every list_dir fails with this text
    std::vector<std::string> listed;       // the paths list_dir was asked for

    Result<std::vector<RemoteEntry>> list_dir(const std::string& path) override {
        listed.push_back(path);
        if (fail_with) return std::unexpected(Error{*fail_with, std::nullopt});
        std::error_code ec;
        std::vector<RemoteEntry> out;
        for (auto it = std::filesystem::directory_iterator(local(path), ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            RemoteEntry e;
            e.name = path_utf8(it->path().filename());
            e.is_dir = it->is_directory();
            if (auto info = platform::lstat_info(it->path())) {
                e.size = e.is_dir ? 4096 : info->size;
                constexpr std::int64_t kNs = 1'000'000'000;
                const std::int64_t ns = (info->mtime_ns % kNs + kNs) % kNs;  // a time before 1970 too
                e.modified = file_time_from_unix((info->mtime_ns - ns) / kNs, static_cast<std::uint32_t>(ns));
            }
            out.push_back(std::move(e));
        }
        if (ec) return std::unexpected(Error{"550 " + ec.message(), std::nullopt});
        return out;
    }
    Result<void> create_dir(const std::string& path) override { return platform::make_dir(local(path)); }
    Result<void> remove_file(const std::string& path) override { return platform::remove_file(local(path)); }
    Result<void> remove_dir(const std::string& path) override { return platform::remove_dir(local(path)); }
    Result<void> rename(const std::string& from, const std::string& to) override {
        return platform::rename_replace(local(from), local(to));
    }
    TransferOutcome download_into(const std::string& remote_path, const DownloadSink& sink,
                                  const std::shared_ptr<ProgressCounter>&, const SharedJobControl&) override {
        std::ifstream in(local(remote_path), std::ios::binary);
        if (!in) return TransferOutcome{TransferOutcome::Kind::Failed, std::strerror(ENOENT)};
        char buf[65536];
        while (in) {
            in.read(buf, sizeof buf);
            if (in.gcount() > 0)
                if (auto w = sink(buf, static_cast<std::size_t>(in.gcount())); !w)
                    return TransferOutcome{TransferOutcome::Kind::Failed, w.error().text};
        }
        if (in.bad()) return TransferOutcome{TransferOutcome::Kind::Failed, "426 read error"};
        return TransferOutcome{};
    }
    TransferOutcome upload(const std::filesystem::path& local_path, const std::string& remote_path,
                           const std::shared_ptr<ProgressCounter>&, const SharedJobControl&) override {
        std::error_code ec;
        std::filesystem::copy_file(local_path, local(remote_path), std::filesystem::copy_options::overwrite_existing,
                                   ec);
        return ec ? TransferOutcome{TransferOutcome::Kind::Failed, ec.message()} : TransferOutcome{};
    }
    Result<void> remove_tree(const std::string& path, bool) override {
        std::error_code ec;
        std::filesystem::remove_all(local(path), ec);
        if (!ec) return {};
        // The kind in the C library's numbers where the system's code has one, else the text.
        const std::error_condition kind = ec.default_error_condition();
        if (kind.category() == std::generic_category()) return std::unexpected(os_error(kind.value()));
        return std::unexpected(Error{ec.message(), std::nullopt});
    }

private:
    std::filesystem::path local(const std::string& p) const {
        return root_ / path_from_utf8(std::string_view(p).substr(p.starts_with('/') ? 1 : 0));
    }
    std::filesystem::path root_;
};

// A folder-backed server whose listings wait at a gate until the test opens it; counts the
// listings running at once and the most seen together.
class GatedRemoteFs : public FolderRemoteFs {
public:
    using FolderRemoteFs::FolderRemoteFs;
    Result<std::vector<RemoteEntry>> list_dir(const std::string& path) override {
        {
            std::unique_lock lock(mutex_);
            max_running = std::max(max_running, ++running_);
            ++arrived_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_; });
        }
        auto out = FolderRemoteFs::list_dir(path);
        std::lock_guard lock(mutex_);
        --running_;
        return out;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits until `n` listings have reached the gate; false after a generous bound.
    bool wait_arrived(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return arrived_ >= n; });
    }
    int max_running = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int running_ = 0;
    int arrived_ = 0;
};

// A remote tab at the virtual root of an SFTP location served by `fs`.
inline Tab remote_tab(std::unique_ptr<RemoteFs> fs, std::string root_path = "/") {
    RemoteLocation loc;
    loc.host = "files.example";
    loc.username = "ann";
    loc.port = 2222;
    loc.root_path = std::move(root_path);
    loc.protocol = RemoteProtocol::Sftp;
    Tab tab;
    tab.path = remote_virtual_root(loc);
    tab.remote = RemoteTabState{loc, remote_virtual_root(loc), share_connection(std::move(fs))};
    return tab;
}

inline std::vector<std::string> names_of(const Tab& tab) {
    std::vector<std::string> out;
    for (const auto& e : tab.entries) out.emplace_back(e.name);
    return out;
}

}  // namespace tf::test
