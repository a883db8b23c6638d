#include "gui/native_window.h"

#include <GLFW/glfw3.h>

// GLFW's native access functions, declared here rather than through glfw3native.h (which
// pulls in the system's window headers, the XRandR ones on X11): an HWND, Display* and
// Window are a pointer, a pointer and an XID.
extern "C" {
#ifdef _WIN32
void* glfwGetWin32Window(GLFWwindow* window);
#else
void* glfwGetX11Display(void);
unsigned long glfwGetX11Window(GLFWwindow* window);
#endif
}

namespace tf {

std::optional<platform::NativeWindow> native_window_handle(GLFWwindow* window) {
    if (window == nullptr) return std::nullopt;
#ifdef _WIN32
    void* hwnd = glfwGetWin32Window(window);
    if (hwnd == nullptr) return std::nullopt;
    return platform::NativeWindow{nullptr, reinterpret_cast<std::uintptr_t>(hwnd)};
#else
#if GLFW_VERSION_MAJOR > 3 || (GLFW_VERSION_MAJOR == 3 && GLFW_VERSION_MINOR >= 4)
    if (glfwGetPlatform() != GLFW_PLATFORM_X11) return std::nullopt;
#endif
    void* d = glfwGetX11Display();
    const unsigned long w = glfwGetX11Window(window);
    if (d == nullptr || w == 0) return std::nullopt;
    return platform::NativeWindow{d, w};
#endif
}

}  // namespace tf
