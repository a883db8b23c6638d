#include "remote/remote_connect.h"

#include "util/lang.h"

namespace tf {
namespace {
RemoteConnector& hook() {
    static RemoteConnector h;
    return h;
}
}  // namespace

void set_remote_connector_for_tests(RemoteConnector connector) { hook() = std::move(connector); }

Result<std::unique_ptr<RemoteFs>> remote_connect_any(const RemoteLocation& location) {
    if (hook()) return hook()(location);
    return std::unexpected(Error{std::string(tr("Les connexions distantes (FTP, SFTP, WebDAV) ne sont pas encore disponibles dans cette version.",
                                                "Remote connections (FTP, SFTP, WebDAV) are not available in this build yet.")),
                                 std::nullopt});
}

}  // namespace tf
