#include "app/job_dispatch.h"

#include <fmt/format.h>

#include "app/app.h"
#include "job_start.h"
#include "scheduler.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"

namespace tf {

void enqueue_job(App& app, zembops::JobKind kind, std::string title, std::vector<std::string> disk_keys,
                 zembops::JobJournalInfo journal_info, zembops::StartFn start) {
    zembops::enqueue_job(app.job_queue, kind, std::move(title), std::move(disk_keys), std::move(journal_info),
                         std::move(start));
}

void enqueue_copy_move_job(App& app, bool is_move, std::vector<std::filesystem::path> sources,
                           std::filesystem::path destination) {
    std::vector<std::filesystem::path> keyed = sources;
    keyed.push_back(destination);
    std::vector<std::string> keys = zembops::disk_keys_of(keyed);
    const std::string verb(is_move ? tr("Deplacer", "Move") : tr("Copier", "Copy"));
    std::string title = fmt::format("{} {} {}", verb, tr("vers", "to"), lossy_utf8(destination.native()));
    zembops::JobJournalInfo info;
    if (is_move) info = zembops::journal_info::Move{sources, destination, {}};
    else info = zembops::journal_info::Copy{sources, destination};
    const bool verify = !is_move && app.config.verify_after_copy;
    auto start = zembops::start_fn_copy_move(std::move(sources), std::move(destination), is_move, verify);
    enqueue_job(app, is_move ? zembops::JobKind::Move : zembops::JobKind::Copy, std::move(title), std::move(keys),
                std::move(info), std::move(start));
}

}  // namespace tf
