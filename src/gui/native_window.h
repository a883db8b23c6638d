#pragma once
// The native handle of the program's window for the drag out of the panes: GLFW's X
// connection and window on Linux, the window's handle on Windows. The window host stores it
// in `App::window_handle` once the App is created; absent when the system has no such
// handle for the window (a Linux window that is not an X11 one).
#include <optional>

#include "platform/drag_source.h"

struct GLFWwindow;

namespace tf {

std::optional<platform::NativeWindow> native_window_handle(GLFWwindow* window);

}  // namespace tf
