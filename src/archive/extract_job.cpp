#include "archive/extract_job.h"

#include "zembops/job_start.h"

namespace tf {

zembops::StartFn start_fn_extract_entries(std::filesystem::path archive, std::filesystem::path destination) {
    (void)destination;
    return zembops::unavailable_job_start(zembops::JobKind::Extract, {std::move(archive)});
}

}  // namespace tf
