#pragma once
// The FTP backend: plain FTP with user and password, every transfer in passive mode and
// in binary (image) type.
#include <memory>

#include "platform/tcp.h"
#include "remote/remote_fs.h"
#include "remote/remote_location.h"
#include "util/error.h"

namespace tf {

// Time limits of one connection: the TCP connect (control and data), each reply, and
// each wait for data on a data connection.
struct FtpTimeouts {
    platform::Millis connect{15'000};
    platform::Millis reply{30'000};
    platform::Millis data{30'000};
};

// Connects, reads the greeting (220), logs in (USER, then PASS on 331) and selects the
// image type. Errors are the client's texts ("Connection error: ...", "Invalid
// response: [code] reply", "Response contains an invalid syntax").
Result<std::unique_ptr<RemoteFs>> ftp_connect(const RemoteLocation& location, const FtpTimeouts& timeouts = {});

}  // namespace tf
