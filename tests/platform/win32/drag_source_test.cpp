// The drag of files out of the program: the shell's data object of the files, and the drag
// loop over a window that takes the drop, over nothing and over the program's own window.
// The cases with windows are in the suite WinDragOnDesktop, which the Wine run gives an X
// display of its own.
#include <gtest/gtest.h>

#include <windows.h>

#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/drag_source.h"
#include "platform/win32/desktop.h"
#include "platform/win32/drag_data.h"
#include "platform/win32/win_temp.h"
#include "support/language_guard.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;

// The names of the clipboard formats a data object gives.
std::set<std::wstring> format_names(IDataObject* data) {
    std::set<std::wstring> out;
    IEnumFORMATETC* formats = nullptr;
    if (FAILED(data->EnumFormatEtc(DATADIR_GET, &formats)) || formats == nullptr) return out;
    FORMATETC f{};
    while (formats->Next(1, &f, nullptr) == S_OK) {
        wchar_t name[256] = {};
        if (f.cfFormat == CF_HDROP) out.insert(L"CF_HDROP");
        else if (::GetClipboardFormatNameW(f.cfFormat, name, 256) > 0) out.insert(name);
    }
    formats->Release();
    return out;
}

// The files of a data object's CF_HDROP, in order; nullopt when it has none.
std::optional<std::vector<fs::path>> hdrop_files(IDataObject* data) {
    FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&f, &medium))) return std::nullopt;
    std::vector<fs::path> out;
    auto drop = static_cast<HDROP>(medium.hGlobal);
    const UINT n = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        std::wstring name(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(::DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
        out.emplace_back(name);
    }
    ::ReleaseStgMedium(&medium);
    return out;
}

// The same items, whatever form of their paths the shell gives (long names, case).
void expect_same_items(const std::optional<std::vector<fs::path>>& got, const std::vector<fs::path>& want) {
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        std::error_code ec;
        EXPECT_TRUE(fs::equivalent((*got)[i], want[i], ec))
            << test::utf8_of((*got)[i]) << " / " << test::utf8_of(want[i]);
    }
}

// A folder with a file, a name beyond ASCII and a folder, as the pane lists them.
struct DraggedItems {
    test::WinTempFolder temp;
    std::vector<fs::path> items;
    DraggedItems() {
        test::write_bytes(temp.path() / L"r\u00e9sum\u00e9 1.txt", "one");
        test::write_bytes(temp.path() / L"\u65e5\u672c\u8a9e.txt", "two");
        fs::create_directory(temp.path() / L"dossier \U0001F600");
        items = {temp.path() / L"r\u00e9sum\u00e9 1.txt", temp.path() / L"\u65e5\u672c\u8a9e.txt",
                 temp.path() / L"dossier \U0001F600"};
    }
};

TEST(WinDragData, TheShellsDataObjectGivesTheFilesAsHdropInOrder) {
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    {
        DraggedItems d;
        auto data = win::file_drag_data(d.items);
        ASSERT_TRUE(data) << data.error().text;
        const std::set<std::wstring> formats = format_names(data->get());
        EXPECT_TRUE(formats.contains(L"CF_HDROP"));
        EXPECT_TRUE(formats.contains(L"Shell IDList Array"));
        expect_same_items(hdrop_files(data->get()), d.items);

        // Paths written with '/' name the same items.
        std::vector<fs::path> slashed;
        for (const fs::path& p : d.items) {
            std::wstring text = p.native();
            std::replace(text.begin(), text.end(), L'\\', L'/');
            slashed.emplace_back(text);
        }
        auto again = win::file_drag_data(slashed);
        ASSERT_TRUE(again) << again.error().text;
        expect_same_items(hdrop_files(again->get()), d.items);
    }
    ::OleUninitialize();
}

TEST(WinDragData, APathTheShellCannotNameGivesTheUnresolvedPathText) {
    test::LanguageGuard english(1);
    test::WinTempFolder temp;
    auto missing = win::file_drag_data({temp.path() / "gone.txt"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, unresolved_drag_path_text());
    EXPECT_TRUE(missing.error().text.starts_with("The system could not resolve this path")) << missing.error().text;
    EXPECT_FALSE(win::file_drag_data({}));
}

TEST(WinDragData, ADragWithoutAWindowIsRefused) {
    test::LanguageGuard english(1);
    DraggedItems d;
    auto r = run_file_drag(NativeWindow{}, d.items);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "no window");
}

// A window of another program that takes files: what it was offered and given.
class TakingTarget final : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDropTarget) {
            *out = static_cast<IDropTarget*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        offered = *effect;
        entered = true;
        *effect &= DROPEFFECT_COPY | DROPEFFECT_MOVE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect &= DROPEFFECT_COPY | DROPEFFECT_MOVE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        files = hdrop_files(data).value_or(std::vector<fs::path>{});
        *effect &= DROPEFFECT_COPY | DROPEFFECT_MOVE;
        return S_OK;
    }

    std::atomic<bool> entered{false};
    DWORD offered = 0;
    std::vector<fs::path> files;
};

// The program's window beside another program's window that takes files.
struct Desktop {
    test::DesktopWindow own{40, 40, 300, 200, WS_EX_ACCEPTFILES};
    test::DesktopWindow other{420, 40, 300, 200};
    TakingTarget target;
    Desktop() {
        EXPECT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        EXPECT_EQ(::RegisterDragDrop(other.get(), &target), S_OK);
    }
    ~Desktop() {
        ::RevokeDragDrop(other.get());
        ::OleUninitialize();
    }
    NativeWindow handle() const { return NativeWindow{nullptr, reinterpret_cast<std::uintptr_t>(own.get())}; }
    POINT own_origin() const {
        POINT p{0, 0};
        ::ClientToScreen(own.get(), &p);
        return p;
    }
};

void expect_pointer(const DragResult& r, POINT at, POINT origin) {
    ASSERT_TRUE(r.pointer);
    EXPECT_EQ(r.pointer->x, at.x);
    EXPECT_EQ(r.pointer->y, at.y);
    ASSERT_TRUE(r.client_origin);
    EXPECT_EQ(r.client_origin->x, origin.x);
    EXPECT_EQ(r.client_origin->y, origin.y);
}

// With no button held the drag drops where the pointer is at once.
TEST(WinDragOnDesktop, AnotherWindowIsOfferedTheFilesForCopyOnly) {
    Desktop desk;
    DraggedItems d;
    const POINT at = desk.other.centre();
    ASSERT_TRUE(::SetCursorPos(at.x, at.y));
    auto r = run_file_drag(desk.handle(), d.items);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_TRUE(r->dropped);
    EXPECT_TRUE(r->accepted);
    expect_pointer(*r, at, desk.own_origin());
    EXPECT_EQ(desk.target.offered, static_cast<DWORD>(DROPEFFECT_COPY));
    expect_same_items(desk.target.files, d.items);
}

TEST(WinDragOnDesktop, ADropOnNothingOrOnTheProgramsOwnWindowIsNotAccepted) {
    Desktop desk;
    DraggedItems d;
    for (const POINT at : {POINT{900, 600}, desk.own.centre()}) {
        ASSERT_TRUE(::SetCursorPos(at.x, at.y));
        auto r = run_file_drag(desk.handle(), d.items);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_TRUE(r->dropped);
        EXPECT_FALSE(r->accepted) << at.x << "," << at.y;
        expect_pointer(*r, at, desk.own_origin());
    }
    EXPECT_FALSE(desk.target.entered);
}

void send_button(DWORD flag) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flag;
    ::SendInput(1, &in, sizeof in);
}

// A drag begun with the button held goes on until it is released over the other window,
// which gets the files; the program's window is given back the release the drag loop took.
TEST(WinDragOnDesktop, ReleasingTheButtonDropsAndTheWindowGetsTheRelease) {
    Desktop desk;
    DraggedItems d;
    const POINT start = desk.own.centre(), end = desk.other.centre();
    ASSERT_TRUE(::SetCursorPos(start.x, start.y));
    send_button(MOUSEEVENTF_LEFTDOWN);
    // The press reaches the program's window, as the press that starts a drag does.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(::GetKeyState(VK_LBUTTON) & 0x8000) && std::chrono::steady_clock::now() < until) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        test::DesktopWindow::pump();
    }
    ASSERT_TRUE(::GetKeyState(VK_LBUTTON) & 0x8000);
    // The user moves over the other window and lets go once it is entered.
    std::thread user([&] {
        ::SetCursorPos(end.x, end.y);
        while (!desk.target.entered && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::SetCursorPos(end.x + 1, end.y);
            ::SetCursorPos(end.x, end.y);
        }
        send_button(MOUSEEVENTF_LEFTUP);
    });
    auto r = run_file_drag(desk.handle(), d.items);
    user.join();
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_TRUE(r->dropped);
    EXPECT_TRUE(r->accepted);
    expect_same_items(desk.target.files, d.items);
    MSG release{};
    EXPECT_TRUE(::PeekMessageW(&release, desk.own.get(), WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE));
}

}  // namespace
}  // namespace tf::platform
