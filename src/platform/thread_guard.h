#pragma once
// The edge of every worker thread, on both systems: a body that throws is caught there
// and its text goes to standard error.
#include <functional>

namespace tf::platform::detail {

void run_guarded(const std::function<void()>& body);

}  // namespace tf::platform::detail
