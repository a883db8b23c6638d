#pragma once
// The protocol-independent connect of every connection that does not come from the
// connection dialog: remote jobs and the opening of remote files.
#include <functional>
#include <memory>

#include "remote/remote_fs.h"
#include "remote/remote_location.h"
#include "remote/transfer_control.h"
#include "util/error.h"

namespace tf {

// A new connection by the location's protocol, or the error text. Blocks the caller.
Result<std::unique_ptr<RemoteFs>> remote_connect_any(const RemoteLocation& location);

// Tests connect to stand-in backends through this hook; an empty function restores the
// real connector.
using RemoteConnector = std::function<Result<std::unique_ptr<RemoteFs>>(const RemoteLocation&)>;
void set_remote_connector_for_tests(RemoteConnector connector);

}  // namespace tf
