#pragma once
// The one way to open a connection: the switch by protocol, and the connector that work
// started now uses (the real one, or a test's stand-in). Work that connects on a worker
// takes the connector on the thread that starts it and hands it to the worker, so no
// worker reads the stand-in while a test sets it.
#include <functional>
#include <memory>

#include "remote/host_key.h"
#include "remote/remote_fs.h"
#include "remote/remote_location.h"
#include "remote/transfer_control.h"
#include "util/error.h"

namespace tf {

// Opens a connection to the location. `on_host_key` answers the SSH question about a
// server key not known yet; an empty one refuses such keys.
using RemoteConnector = std::function<Result<std::unique_ptr<RemoteFs>>(const RemoteLocation&, const HostKeyCallback&)>;

// The switch by protocol (FTP, SFTP, WebDAV), or the error text. Blocks the caller.
Result<std::unique_ptr<RemoteFs>> remote_connect_by_protocol(const RemoteLocation& location,
                                                             const HostKeyCallback& on_host_key);

// The connector for work started now: the stand-in a test set, else
// remote_connect_by_protocol.
RemoteConnector remote_connector();

// A new connection by the location's protocol made at once with remote_connector(),
// without a question (unknown SSH keys are refused), or the error text. Blocks the caller.
Result<std::unique_ptr<RemoteFs>> remote_connect_any(const RemoteLocation& location);

// Tests connect to stand-in backends through this, set before the work that connects
// starts; an empty function restores the real connect.
void set_remote_connector_for_tests(RemoteConnector connector);

}  // namespace tf
