#pragma once
// Listing a remote tab's folder on a worker thread, so that the GUI thread never waits on
// the network for a listing.
#include <string>

#include "remote/remote_fs.h"
#include "util/channel.h"
#include "util/error.h"

namespace tf {

// Starts a worker that lists `path` through the shared connection, holding its mutex for
// the call, sends the one result (an exception becomes an error result) and asks for a
// frame. Error: no thread could be made.
Result<Receiver<RemoteListingResult>> start_remote_listing(SharedRemoteConnection connection, std::string path);

// Body of that worker, callable on any thread.
void remote_listing_thread(const Sender<RemoteListingResult>& sender, RemoteConnection& connection,
                           const std::string& path);

}  // namespace tf
