// A whole process that runs one remote job as the program runs it, for the transfer
// benchmarks to time beside the tools' own processes:
//
//   tf_remote_job download      sftp|ftp|webdav HOST PORT USER REMOTE_FOLDER LOCAL_FOLDER
//   tf_remote_job download-file sftp|ftp|webdav HOST PORT USER REMOTE_FILE LOCAL_FOLDER SIZE
//   tf_remote_job upload        sftp|ftp|webdav HOST PORT USER LOCAL_PATH REMOTE_FOLDER
//
// The password comes from the environment (TF_REMOTE_PASSWORD), the server's key from the
// configuration folder's known-hosts file, as in the program. A download takes the remote
// folder (or file, of SIZE bytes as its listing gives) into LOCAL_FOLDER under its own
// name; an upload puts the local folder or file into REMOTE_FOLDER. Exit code 0 when the job finished without an error, 1 otherwise.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "job_driver.h"
#include "remote/remote_jobs.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    const bool one_file = mode == "download-file";
    if (argc != (one_file ? 9 : 8)) return 2;
    const std::string kind = argv[2];
    tf::RemoteLocation location;
    location.protocol = kind == "ftp"      ? tf::RemoteProtocol::Ftp
                        : kind == "webdav" ? tf::RemoteProtocol::WebDav
                                           : tf::RemoteProtocol::Sftp;
    location.insecure_http = true;
    location.host = argv[3];
    location.port = static_cast<std::uint16_t>(std::stoi(argv[4]));
    location.username = argv[5];
    if (const char* password = std::getenv("TF_REMOTE_PASSWORD")) location.password = password;
    location.root_path = "/";
    if (mode != "download" && mode != "upload" && !one_file) return 2;
    return tf::bench::run_job_command([&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& crx) {
        if (mode != "upload") {
            const std::string remote = argv[6];
            const std::string name = std::filesystem::path(remote).filename().string();
            const std::uint64_t size = one_file ? std::stoull(argv[8]) : 0;
            const std::vector<tf::RemoteSourceItem> items{{remote, name, size, !one_file}};
            tf::remote_download_job(location, items, argv[7], false, out, crx);
        } else {
            tf::remote_upload_job(location, {std::filesystem::path(argv[6])}, argv[7], out, crx);
        }
    });
}
