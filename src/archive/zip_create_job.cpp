#include "archive/zip_create_job.h"

#include <chrono>

#include "archive/dos_time.h"
#include "archive/zip_writer.h"
#include "platform/dest_tree.h"
#include "platform/dir_walk.h"
#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "util/lossy_utf8.h"
#include "zembops/job_start.h"

namespace tf {
namespace {

using zembops::JobReporter;

// The MS-DOS fields of the UTC time now; outside their range 1980-01-01 00:00:00.
DosDateTime dos_now() {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    constexpr std::int64_t k1980 = 315532800;   // 1980-01-01 00:00:00 UTC
    constexpr std::int64_t k2108 = 4354819200;  // 2108-01-01 00:00:00 UTC
    if (now < k1980 || now >= k2108) return dos_from_unix_seconds(k1980);
    return dos_from_unix_seconds(now);
}

}  // namespace

std::vector<ZipPlanItem> plan_zip_items(const std::vector<std::filesystem::path>& sources) {
    std::vector<ZipPlanItem> plan;
    for (const std::filesystem::path& source : sources) {
        const std::string raw = source.filename().native();
        if (raw.empty() || raw == "." || raw == "..") continue;
        const std::string name = lossy_utf8(raw);
        auto info = platform::stat_info(source);
        if (!info || info->type != platform::FileType::Directory) {
            plan.push_back(ZipPlanItem{source, name, false});
            continue;
        }
        plan.push_back(ZipPlanItem{source, name + "/", true});
        platform::WalkVisitor visitor;
        visitor.entry = [&](const platform::WalkEntry& e) {
            if (e.depth == 0) return;
            const bool folder = e.kind == platform::WalkKind::Folder;
            std::string entry_name = name + "/" + lossy_utf8(e.rel);
            for (char& c : entry_name)
                if (c == '\\') c = '/';
            if (folder) entry_name += '/';
            plan.push_back(ZipPlanItem{std::filesystem::path(std::string(e.path)), std::move(entry_name), folder});
        };
        platform::walk_dir(source, {}, visitor);
    }
    return plan;
}

void zip_create_thread(JobReporter& out, tf::Receiver<zembops::JobControl>& control,
                       const std::vector<std::filesystem::path>& sources, const std::filesystem::path& destination,
                       const ArchiveJobHooks& hooks, const ZipLimits& limits) {
    const std::vector<ZipPlanItem> plan = plan_zip_items(sources);
    const std::uint64_t total = plan.size();
    out.started(total, 0);

    platform::DestTree folder(destination.parent_path().empty() ? std::filesystem::path(".")
                                                                : destination.parent_path());
    const std::string file_name = destination.filename().native();
    auto file = folder.create_file(std::span<const std::string>(&file_name, 1));
    if (!file) {
        out.item_error(destination, file.error().text);
        out.finished(0, 1);
        return;
    }
    ZipWriter writer(std::move(*file), dos_now(), 6, limits);
    std::uint64_t done = 0;
    std::uint64_t errors = 0;
    auto fail = [&](const std::filesystem::path& path, std::string text) {
        ++errors;
        out.item_error(path, std::move(text));
    };
    // Completes the archive and puts it under its name; a failure is the destination's.
    auto close_archive = [&] {
        auto r = writer.finish();
        if (r) r = writer.file().commit();
        if (!r) fail(destination, r.error().text);
    };
    char buf[8192];
    for (const ZipPlanItem& item : plan) {
        if (zembops::poll_job_control(control)) {
            close_archive();
            out.cancelled();
            return;
        }
        if (item.is_folder) {
            if (auto r = writer.start_folder(item.name); !r) {
                fail(item.source, r.error().text);
                continue;
            }
            ++done;
            out.progress(item.source, done, total, 0, 0);
            continue;
        }
        if (auto r = writer.start_file(item.name); !r) {
            fail(item.source, r.error().text);
            continue;
        }
        // The entry exists from here; a source that cannot be read leaves it as it is.
        auto source = platform::open_regular_file(item.source, true);
        if (!source) {
            fail(item.source, source.error().text);
            continue;
        }
        source->advise_sequential();
        Result<void> copied;
        bool first = true;
        for (;;) {
            auto n = source->read(buf, sizeof buf);
            if (!n) {
                copied = std::unexpected(n.error());
                break;
            }
            if (*n == 0) break;
            if (auto w = writer.write(buf, *n); !w) {
                copied = w;
                break;
            }
            if (first) {
                first = false;
                if (hooks.after_first_piece) hooks.after_first_piece();
            }
        }
        // The end of the compressed data can still take the entry past the limit.
        if (copied) copied = writer.end_entry();
        if (!copied) {
            fail(item.source, copied.error().text);
            continue;
        }
        ++done;
        out.progress(item.source, done, total, 0, 0);
    }
    close_archive();
    out.finished(done, errors);
}

zembops::JobHandle spawn_zip_create_job(std::vector<std::filesystem::path> sources, std::filesystem::path destination,
                                        ArchiveJobHooks hooks) {
    return zembops::launch_job(
        zembops::job_handle_title(zembops::JobKind::Compress),
        [sources = std::move(sources), destination = std::move(destination), hooks = std::move(hooks)](
            JobReporter& out, tf::Receiver<zembops::JobControl>& control) {
            zip_create_thread(out, control, sources, destination, hooks);
        });
}

std::string zip_default_name(const std::vector<std::filesystem::path>& selected) {
    std::string stem = "archive";
    if (selected.size() == 1) {
        const std::string name = selected.front().filename().native();
        if (!name.empty() && name != "." && name != "..") {
            const auto dot = name.rfind('.');
            stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
        }
    }
    return stem + ".zip";
}

}  // namespace tf
