/*
 * Supplies the C runtime's open flags for reading and for overwriting.
 */
#include "platform/open_flags.h"

#include <fcntl.h>

namespace tf::platform {

int open_flags_read() { return _O_RDONLY; }
int open_flags_write_create_truncate() { return _O_WRONLY | _O_CREAT | _O_TRUNC; }

}  // namespace tf::platform
