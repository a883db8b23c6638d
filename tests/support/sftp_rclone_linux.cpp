/*
 * Starts rclone's SFTP server through start_rclone_serve and returns it with a location that
 * carries the same user and password the server was started with.
 */
#include "sftp_rclone.h"

#include <stdexcept>

#include "rclone_serve.h"

namespace tf::test {
namespace {

class ServedRcloneSftp final : public RcloneSftpServer {
public:
    // The base destructor is virtual, so dropping the returned pointer is enough to stop the
    // server.
    ~ServedRcloneSftp() override { stop_rclone(serve); }
    RcloneServe serve;
};

}  // namespace

std::unique_ptr<RcloneSftpServer> start_rclone_sftp(const std::filesystem::path& work,
                                                    std::optional<std::uint64_t> file_size_limit) {
    auto s = std::make_unique<ServedRcloneSftp>();
    s->serve = start_rclone_serve("sftp", work, "rc", "rc-secret", file_size_limit);
    s->files = s->serve.files;
    s->location.host = "127.0.0.1";
    s->location.port = s->serve.port;
    s->location.username = "rc";
    s->location.password = "rc-secret";
    s->location.root_path = "/";
    s->location.protocol = RemoteProtocol::Sftp;
    return s;
}

}  // namespace tf::test
