#pragma once
// Windows and dialogs on the desktop for the cases that need one (the Wine run gives them
// an X display of their own): a plain top-level window, and finding and answering the
// dialogs the program opens, as a user would, from another thread.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tf::test {

// A visible top-level window of the calling thread at a place of the screen, destroyed
// when dropped.
class DesktopWindow {
public:
    DesktopWindow(int x, int y, int width, int height, DWORD ex_style = 0) {
        static const ATOM kind = [] {
            WNDCLASSW c{};
            c.lpfnWndProc = ::DefWindowProcW;
            c.hInstance = ::GetModuleHandleW(nullptr);
            c.lpszClassName = L"TfTestDesktopWindow";
            return ::RegisterClassW(&c);
        }();
        window_ = ::CreateWindowExW(ex_style, MAKEINTATOM(kind), L"test window", WS_POPUP | WS_VISIBLE, x, y, width,
                                    height, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        pump();
    }
    ~DesktopWindow() {
        if (window_) ::DestroyWindow(window_);
    }
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;
    HWND get() const { return window_; }
    POINT centre() const {
        RECT r{};
        ::GetWindowRect(window_, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // Handles the messages waiting for the calling thread's windows.
    static void pump() {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }

private:
    HWND window_ = nullptr;
};

namespace detail {
struct DialogSearch {
    const std::optional<std::wstring>* title;
    std::vector<HWND> found;
};
inline BOOL CALLBACK collect_dialog(HWND window, LPARAM arg) {
    auto* search = reinterpret_cast<DialogSearch*>(arg);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t kind[16] = {};
    wchar_t title[512] = {};
    if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) && ::GetClassNameW(window, kind, 16) &&
        std::wstring(kind) == L"#32770") {
        ::GetWindowTextW(window, title, 512);
        if (!*search->title || **search->title == title) search->found.push_back(window);
    }
    return TRUE;
}
}  // namespace detail

// The visible dialog of this process titled `title` (of any title: nullopt) that is none of
// `known`, once it is there; null when none came within the bound.
inline HWND wait_for_dialog(const std::optional<std::wstring>& title, std::initializer_list<HWND> known = {},
                            std::chrono::seconds bound = std::chrono::seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
        detail::DialogSearch search{&title, {}};
        ::EnumWindows(detail::collect_dialog, reinterpret_cast<LPARAM>(&search));
        for (HWND w : search.found)
            if (std::find(known.begin(), known.end(), w) == known.end()) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

// Presses the dialog's button `id` (IDOK, IDCANCEL, IDYES, IDNO).
inline void press(HWND dialog, int id) { ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Types `text` into the file name box of the shell's file dialog: the combo box of the
// classic dialogs' ids (cmb13) where the dialog has one, else their edit box (edt1).
inline void type_file_name(HWND dialog, const std::wstring& text) {
    constexpr int kNameCombo = 0x47c, kNameEdit = 0x480;
    HWND box = ::GetDlgItem(dialog, kNameCombo);
    if (box == nullptr) box = ::GetDlgItem(dialog, kNameEdit);
    ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace tf::test
