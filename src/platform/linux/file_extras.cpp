#include "platform/file_extras.h"

namespace tf::platform {

// Mode bits and times are carried by the copy itself; Linux files hold nothing more that
// a copy keeps.
Result<void> copy_file_extras(ReadFile&, WriteFile&) { return {}; }

}  // namespace tf::platform
