/*
 * Builds a win::ComApartment when a UiThreadScope is constructed and destroys it with the scope.
 */
#include "platform/ui_thread.h"

#include "platform/win32/com.h"

namespace tf::platform {

struct UiThreadScope::State {
    win::ComApartment com;
};

UiThreadScope::UiThreadScope() : state_(std::make_unique<State>()) {}
UiThreadScope::~UiThreadScope() = default;

}  // namespace tf::platform
