#include "remote/remote_connect.h"

#include "remote/ftp_backend.h"
#include "remote/sftp_backend.h"
#include "remote/webdav_backend.h"
#include "util/lang.h"

namespace tf {
namespace {
RemoteConnector& hook() {
    static RemoteConnector h;
    return h;
}

Result<std::unique_ptr<RemoteFs>> not_available(std::string_view fr, std::string_view en) {
    return std::unexpected(Error{std::string(tr(fr, en)), std::nullopt});
}
}  // namespace

void set_remote_connector_for_tests(RemoteConnector connector) { hook() = std::move(connector); }

Result<std::unique_ptr<RemoteFs>> remote_connect_any(const RemoteLocation& location) {
    if (hook()) return hook()(location);
    switch (location.protocol) {
        case RemoteProtocol::Ftp: return ftp_connect(location);
        case RemoteProtocol::Sftp: return sftp_connect(location);  // no question: unknown keys are refused
        case RemoteProtocol::WebDav: return webdav_connect(location);
    }
    return not_available("Protocole distant inconnu.", "Unknown remote protocol.");
}

}  // namespace tf
