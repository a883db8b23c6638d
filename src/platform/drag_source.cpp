// What both systems' drag sources share: the test hook, the URI form of a path and the
// text of a path the system could not resolve.
#include "platform/drag_source.h"

#include "platform/test_hook.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf::platform {
namespace {

detail::TestHook<DragHook> g_hook;

}  // namespace

void set_drag_hook_for_tests(DragHook hook) { g_hook.set(std::move(hook)); }

std::optional<Result<DragResult>> detail::drag_through_hook(const NativeWindow& window,
                                                            const std::vector<std::filesystem::path>& files) {
    return g_hook.call(window, files);
}

std::string unresolved_drag_path_text() {
    return std::string(
        tr("Le systeme n'a pas pu resoudre ce chemin pour le glisser-deposer (frequent sur un lecteur reseau "
           "momentanement lent ou injoignable). Rien n'a ete deplace.",
           "The system could not resolve this path for drag and drop (common on a network drive that is "
           "momentarily slow or unreachable). Nothing was moved."));
}

std::string file_uri(const std::filesystem::path& absolute) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    // The text is held for the loop: a view of path_utf8's result would outlive it.
    const std::string text = path_utf8(absolute);
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace tf::platform
