#include "remote/remote_connect.h"

#include <mutex>

#include "remote/ftp_backend.h"
#include "remote/sftp_backend.h"
#include "remote/webdav_backend.h"
#include "util/lang.h"

namespace tf {
namespace {

// The stand-in is read and written under the mutex; a reader takes a copy.
struct ConnectorSeam {
    std::mutex mutex;
    RemoteConnector stand_in;
};
ConnectorSeam& seam() {
    static ConnectorSeam s;
    return s;
}

}  // namespace

Result<std::unique_ptr<RemoteFs>> remote_connect_by_protocol(const RemoteLocation& location,
                                                             const HostKeyCallback& on_host_key) {
    switch (location.protocol) {
        case RemoteProtocol::Ftp: return ftp_connect(location);
        case RemoteProtocol::Sftp: return sftp_connect(location, on_host_key);
        case RemoteProtocol::WebDav: return webdav_connect(location);
    }
    // Reached by a protocol value outside the enumerators, which a cast can produce.
    return std::unexpected(
        Error{std::string(tr("Protocole distant inconnu.", "Unknown remote protocol.")), std::nullopt});
}

RemoteConnector remote_connector() {
    {
        std::lock_guard lock(seam().mutex);
        // The copy is made before the lock goes, so a slow connect never runs under the mutex.
        if (seam().stand_in) return seam().stand_in;
    }
    return remote_connect_by_protocol;
}

Result<std::unique_ptr<RemoteFs>> remote_connect_any(const RemoteLocation& location) {
    return remote_connector()(location, HostKeyCallback{});
}

void set_remote_connector_for_tests(RemoteConnector connector) {
    std::lock_guard lock(seam().mutex);
    seam().stand_in = std::move(connector);
}

}  // namespace tf
