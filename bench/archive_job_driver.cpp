// A whole process that runs one archive job as the program runs it, for the archive
// benchmarks to time beside the tools' own processes:
//
//   tf_archive_job extract ARCHIVE DEST_FOLDER
//   tf_archive_job create DEST.zip SOURCE...
//
// Exit code 0 when the job finished without an error, 1 otherwise.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/extract_job.h"
#include "archive/zip_create_job.h"
#include "util/channel.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[1];
    auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    {
        zembops::JobReporter out(std::move(mtx));
        if (mode == "extract" && argc == 4) {
            tf::extract_archive_to_folder_thread(out, crx, argv[2], argv[3]);
        } else if (mode == "create") {
            std::vector<std::filesystem::path> sources(argv + 3, argv + argc);
            tf::zip_create_thread(out, crx, sources, argv[2]);
        } else {
            return 2;
        }
    }
    bool clean = true;
    zembops::JobMessage m;
    while (mrx.try_recv(m) == tf::RecvStatus::Value) {
        if (auto* e = std::get_if<zembops::msg::ItemError>(&m)) {
            std::fprintf(stderr, "%s: %s\n", e->path.c_str(), e->error.c_str());
            clean = false;
        }
    }
    return clean ? 0 : 1;
}
