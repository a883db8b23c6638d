#include "gui/native_window.h"

#include <GLFW/glfw3.h>

// GLFW's X11 access functions, declared here rather than through glfw3native.h (which
// pulls in the XRandR headers): Display* and Window are a pointer and an XID.
extern "C" {
void* glfwGetX11Display(void);
unsigned long glfwGetX11Window(GLFWwindow* window);
}

namespace tf {

std::optional<platform::NativeWindow> native_window_handle(GLFWwindow* window) {
    if (window == nullptr) return std::nullopt;
#if GLFW_VERSION_MAJOR > 3 || (GLFW_VERSION_MAJOR == 3 && GLFW_VERSION_MINOR >= 4)
    if (glfwGetPlatform() != GLFW_PLATFORM_X11) return std::nullopt;
#endif
    void* d = glfwGetX11Display();
    const unsigned long w = glfwGetX11Window(window);
    if (d == nullptr || w == 0) return std::nullopt;
    return platform::NativeWindow{d, w};
}

}  // namespace tf
