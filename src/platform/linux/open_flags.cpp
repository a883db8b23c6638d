/*
 * Supplies the system's open flag for reading a file.
 */
#include "platform/open_flags.h"

#include <fcntl.h>

namespace tf::platform {

int open_flags_read() { return O_RDONLY; }

}  // namespace tf::platform
