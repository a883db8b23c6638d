#pragma once
// Packing a selection into a new zip archive, as a job of the queue: the whole plan is
// made first (each selected file, each selected folder and its tree), then one entry is
// written per planned item. The files are read and compressed on a few threads, a large
// one in blocks, a few blocks ahead of the entry being written; the archive itself is
// written on the job's thread in plan order. It is written unnamed beside its destination and
// appears under its name when the job ends (after a cancel too, complete with the items
// written so far); an existing file of that name is then replaced.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "archive/member_write.h"
#include "archive/zip_writer.h"
#include "platform/file_ops.h"
#include "zembops/job.h"
#include "zembops/job_protocol.h"

namespace tf {

inline constexpr std::size_t kNoZipParent = static_cast<std::size_t>(-1);

struct ZipPlanItem {
    std::filesystem::path source;
    std::string name;  // '/'-separated; a folder's name ends in '/'
    bool is_folder = false;
    // A local name that would make an entry with a ".." component or a '\' (which other
    // extractors take for a separator): the item is an error, `name` the local name.
    bool unstorable = false;
    // How the walk reached the item: the folder item it lies in (none for a selected
    // item), and for a folder its identity as walked. The job opens a file from its
    // selected folder down through these, each checked to be the folder planned.
    std::size_t parent = kNoZipParent;
    platform::FileId folder_id;
    bool operator==(const ZipPlanItem& o) const {
        return source == o.source && name == o.name && is_folder == o.is_folder && unstorable == o.unstorable;
    }
};

// The plan, in selection order: a path that is not a folder (or whose metadata cannot be
// read) is one file item under its bare name; a folder is a folder item followed by its
// tree, depth first in the order the system lists it, links inside not followed and
// planned as files. Entries the walk cannot read are left out; a path without a final
// name contributes nothing. A name that cannot be stored is an unstorable item; the tree
// of such a folder is left out.
std::vector<ZipPlanItem> plan_zip_items(const std::vector<std::filesystem::path>& sources);

// The worker body: Started{items}, one Progress or ItemError per item, then Finished
// (items written, errors) or, on a cancel, Cancelled. `limits` are the writer's.
void zip_create_thread(zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control,
                       const std::vector<std::filesystem::path>& sources, const std::filesystem::path& destination,
                       const ArchiveJobHooks& hooks = {}, const ZipLimits& limits = {});

// "cannot be stored in a zip: <name>" in the interface language.
std::string unstorable_name_text(std::string_view name);

// Starts the worker on a thread of its own; title "Compression in progress".
zembops::JobHandle spawn_zip_create_job(std::vector<std::filesystem::path> sources, std::filesystem::path destination,
                                        ArchiveJobHooks hooks = {});

// The proposed file name: the stem of the one selected path (report.tar.gz gives
// report.tar, .profile stays whole), or "archive" for several paths or a path without a
// name; then ".zip".
std::string zip_default_name(const std::vector<std::filesystem::path>& selected);

}  // namespace tf
