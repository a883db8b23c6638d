#pragma once
// A connection to a server that another library owns and waits on, which this program
// must be able to end from another thread. Where shutting a socket down does not end
// another thread's wait on it (see shutdown_ends_native_waits), the library is given the
// near end of a loopback pair instead of the connection itself: the relay carries the bytes
// between that pair and the server, and ending the relay closes its own ends, so the
// library sees its peer gone and its wait ends, while its own socket is closed by nobody
// but itself (a socket closed under its owner could be reused by the next one made).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/tcp.h"
#include "platform/thread.h"
#include "util/error.h"

namespace tf::platform {

class TcpRelay {
public:
    // Connects to `host` and `port` within `timeout` (TcpStream::connect's errors) and makes
    // the loopback pair, whose far end only a connection that shows the relay's own random
    // token is taken for.
    static Result<std::unique_ptr<TcpRelay>> connect(const std::string& host, std::uint16_t port, Millis timeout);
    // Ends the relay and waits for its threads.
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    // The near end, given to its new owner, who closes it; -1 after the first call.
    NativeSocket take_near_end();
    // Stops carrying bytes and closes the relay's sockets: the near end's owner reads the
    // end of the data, the server sees the connection closed. Any thread, any number of
    // times.
    void end();

private:
    TcpRelay() = default;
    void carry(TcpStream& from, TcpStream& to);

    TcpStream server_;
    TcpStream far_;   // the relay's end of the pair
    TcpStream near_;  // the library's end, until taken
    std::atomic<bool> ended_{false};
    std::mutex end_mutex_;  // one end() at a time
    ScopedThread to_server_;
    ScopedThread from_server_;
};

}  // namespace tf::platform
