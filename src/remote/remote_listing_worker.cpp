/*
 * Lists one remote folder on a detached thread: the starter gives the thread the sending end of a
 * channel and returns the receiving end, through which the single result or error comes back.
 */
#include "remote/remote_listing_worker.h"

#include <exception>

#include "platform/thread.h"
#include "util/lang.h"
#include "util/repaint.h"

namespace tf {

void remote_listing_thread(const Sender<RemoteListingResult>& sender, RemoteConnection& connection,
                           const std::string& path) {
    RemoteListingResult result = std::unexpected(Error{"", std::nullopt});
    try {
        // Other calls on this backend take the same mutex; the lock ends with the try block, so
        // the send below does not hold it.
        std::lock_guard lock(connection.mutex);
        result = connection.fs->list_dir(path);
    } catch (const std::exception& e) {
        result = std::unexpected(
            Error{std::string(tr("la liste du dossier a echoue : ", "the folder listing failed: ")) + e.what(),
                  std::nullopt});
    }
    // Sent before the repaint request, so the frame it asks for can already find the result.
    sender.send(std::move(result));
    request_repaint();
}

Result<Receiver<RemoteListingResult>> start_remote_listing(SharedRemoteConnection connection, std::string path) {
    auto [tx, rx] = make_channel<RemoteListingResult>();
    auto started = platform::spawn_detached([tx = std::move(tx), connection = std::move(connection),
                                             path = std::move(path)] { remote_listing_thread(tx, *connection, path); });
    if (!started) return std::unexpected(std::move(started.error()));
    return std::move(rx);
}

}  // namespace tf
