#include "platform/open_flags.h"

#include <fcntl.h>

namespace tf::platform {

int open_flags_read() { return O_RDONLY; }
int open_flags_write_create_truncate() { return O_WRONLY | O_CREAT | O_TRUNC; }

}  // namespace tf::platform
