#include "platform/tcp.h"

// The ownership of streams and listeners, the same on both systems: opening, using and
// closing a socket are each system's.
namespace tf::platform {

TcpStream& TcpStream::operator=(TcpStream&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

TcpStream::~TcpStream() { close(); }

TcpStream TcpStream::adopt(NativeSocket socket) { return TcpStream(static_cast<int>(socket)); }

NativeSocket TcpStream::release() {
    const NativeSocket s = fd_;
    fd_ = -1;
    return s;
}

TcpListener& TcpListener::operator=(TcpListener&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        port_ = o.port_;
        o.fd_ = -1;
    }
    return *this;
}

TcpListener::~TcpListener() { close(); }

}  // namespace tf::platform
