#pragma once
// The system's open flags, for a library that takes them in its own calls (the SFTP client
// turns them into the protocol's open flags).
namespace tf::platform {

// Read only.
int open_flags_read();

}  // namespace tf::platform
