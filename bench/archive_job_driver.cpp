// A whole process that runs one archive job as the program runs it, for the archive
// benchmarks to time beside the tools' own processes:
//
//   tf_archive_job extract ARCHIVE DEST_FOLDER
//   tf_archive_job create DEST.zip SOURCE...
//   tf_archive_job list ARCHIVE
//
// `list` reads the archive's index as the pane does when it opens the archive and prints
// the count of its members. Exit code 0 when the job finished without an error, 1
// otherwise.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_read.h"
#include "archive/extract_job.h"
#include "archive/zip_create_job.h"
#include "job_driver.h"

namespace {

int list(const std::filesystem::path& archive) {
    const auto kind = tf::archive_kind_of(archive);
    if (!kind) return 2;
    const auto index = tf::read_archive_index(archive, *kind);
    if (!index) {
        std::fprintf(stderr, "%s\n", index.error().text.c_str());
        return 1;
    }
    std::printf("members %zu\n", index->size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "list") return list(argv[2]);
    if (argc < 4) return 2;
    const std::string mode = argv[1];
    const bool extract = mode == "extract" && argc == 4;
    if (!extract && mode != "create") return 2;
    return tf::bench::run_job_command([&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& crx) {
        if (extract) {
            tf::extract_archive_to_folder_thread(out, crx, argv[2], argv[3]);
        } else {
            std::vector<std::filesystem::path> sources(argv + 3, argv + argc);
            tf::zip_create_thread(out, crx, sources, argv[2]);
        }
    });
}
