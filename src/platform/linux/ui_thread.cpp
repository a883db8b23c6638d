#include "platform/ui_thread.h"

namespace tf::platform {

// The window's thread needs nothing of its own from the system.
struct UiThreadScope::State {};

UiThreadScope::UiThreadScope() = default;
UiThreadScope::~UiThreadScope() = default;

}  // namespace tf::platform
