#pragma once
// Connecting to a remote location (`remote_connect_any`) and a transfer control for a
// download that nothing cancels. Connecting returns an error today: connections are not
// available.
#include <functional>
#include <memory>

#include "remote/remote_fs.h"
#include "remote/remote_location.h"
#include "util/error.h"

namespace tf {

// A new connection by the location's protocol, or the error text. Blocks the caller.
Result<std::unique_ptr<RemoteFs>> remote_connect_any(const RemoteLocation& location);

// The control of one transfer whose sending side stays open and sends nothing for as long
// as `keep_open` lives. Until the job queue's control channel is defined
// (SharedJobControlState) `control` is empty: no backend exists to read it.
struct OpenTransferControl {
    SharedJobControl control;
    std::shared_ptr<void> keep_open;
};
OpenTransferControl open_transfer_control();

// Tests connect to stand-in backends through this hook; an empty function restores the
// real connector.
using RemoteConnector = std::function<Result<std::unique_ptr<RemoteFs>>(const RemoteLocation&)>;
void set_remote_connector_for_tests(RemoteConnector connector);

}  // namespace tf
