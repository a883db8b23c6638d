#include "gui/screenshot.h"

// The window library includes the system's OpenGL header the way each system needs it
// (windows.h first on Windows), with the names of later versions than 1.1.
#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>
#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/dir_listing.h"
#include "platform/fs_probe.h"
#include "util/repaint.h"

namespace tf {

void maybe_take_test_screenshot(int fb_width, int fb_height) {
    static int frames = 0;
    static bool done = false;
    const char* target = std::getenv("TARNWICKFILER_TEST_SCREENSHOT");
    if (done || target == nullptr || *target == '\0' || fb_width <= 0 || fb_height <= 0) return;
    // The fifth frame shown, or the one TARNWICKFILER_TEST_SCREENSHOT_FRAME names (1 = the first).
    static const int wanted = [] {
        const char* n = std::getenv("TARNWICKFILER_TEST_SCREENSHOT_FRAME");
        const int v = n != nullptr ? std::atoi(n) : 0;
        return v >= 1 ? v : 5;
    }();
    if (++frames < wanted) {
        request_repaint();  // keep frames coming until the picture is taken
        return;
    }
    done = true;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(fb_width) * fb_height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, fb_width, fb_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    stbi_flip_vertically_on_write(1);
    std::string png;
    auto append = [](void* out, void* data, int size) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    if (stbi_write_png_to_func(append, &png, fb_width, fb_height, 4, pixels.data(), fb_width * 4) != 0)
        (void)platform::atomic_write_file(target, png);  // a test's picture: the test sees it missing
}

void mark_test_first_frame(std::uint64_t frames) {
    static bool done = false;
    if (done) return;
    done = true;
    const char* target = std::getenv("TARNWICKFILER_TEST_FIRST_FRAME");
    if (target == nullptr || *target == '\0') return;
    // Written the moment the frame is on screen: a flush to the disk would only delay it.
    platform::AtomicWriteOptions o;
    o.sync_file = false;
    // The test waiting on it sees it missing.
    (void)platform::atomic_write_file(target, std::to_string(frames) + "\n", o);
}

void write_test_frame_count(std::uint64_t frames) {
    const char* target = std::getenv("TARNWICKFILER_TEST_FRAME_COUNT");
    if (target == nullptr || *target == '\0') return;
    (void)platform::atomic_write_file(target, std::to_string(frames) + "\n");  // the test waiting on it sees it missing
}

void install_test_listing_gate() {
    const char* gate = std::getenv("TARNWICKFILER_TEST_LISTING_GATE");
    if (gate == nullptr || *gate == '\0') return;
    platform::DirListingFaults faults;
    faults.open = [gate = std::string(gate)](const std::filesystem::path&) -> std::optional<int> {
        while (!platform::path_exists(gate)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::nullopt;
    };
    platform::set_dir_listing_faults(std::move(faults));
}

}  // namespace tf
