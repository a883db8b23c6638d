#pragma once
// The native handle of the program's window for the drag out of the panes:
// GLFW's X connection and window. The window host stores it in `App::window_handle` once
// the App is created; absent when the window is not an X11 window.
#include <optional>

#include "platform/drag_source.h"

struct GLFWwindow;

namespace tf {

std::optional<platform::NativeWindow> native_window_handle(GLFWwindow* window);

}  // namespace tf
