#include "platform/drag_source.h"

// windows.h comes first: the shell headers need its definitions.
#include <windows.h>

#include <ole2.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>

#include "platform/win32/drag_data.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_text.h"
#include "util/lang.h"

// The drag out of the panes on Windows: OLE's modal drag loop (DoDragDrop) on the calling
// thread, the GUI thread, with the shell's data object of the files, a drop source of the
// program's own that offers the copy effect only, and a drag image made from the first
// file when the system's imaging component decodes it as a picture.
namespace tf::platform {
namespace fs = std::filesystem;
using win::Com;
using win::Pidl;
namespace {

// The longer side of the drag image, in pixels.
constexpr UINT kDragImageSide = 128;

// OLE on the calling thread (the GUI thread) for the drag loop: initialised for the drag
// (once more, S_FALSE, where it already was) and uninitialised after it in both cases. A
// thread in the multi-threaded apartment cannot have it (RPC_E_CHANGED_MODE).
class OleScope {
public:
    OleScope() : hr_(::OleInitialize(nullptr)) {}
    ~OleScope() {
        if (SUCCEEDED(hr_)) ::OleUninitialize();
    }
    OleScope(const OleScope&) = delete;
    OleScope& operator=(const OleScope&) = delete;
    HRESULT result() const { return hr_; }

private:
    HRESULT hr_;
};

std::unexpected<Error> unresolved() { return std::unexpected(Error{unresolved_drag_path_text(), std::nullopt}); }

// The data object the files' folder makes for them: all of them must have that folder.
HRESULT folder_data_object(const std::vector<Pidl>& ids, Com<IDataObject>& data) {
    Com<IShellFolder> folder;
    PCUITEMID_CHILD first = nullptr;
    HRESULT hr = ::SHBindToParent(ids.front().p, IID_IShellFolder, folder.put_void(), &first);
    if (FAILED(hr)) return hr;
    Pidl parent(::ILCloneFull(ids.front().p));
    if (!parent.p || !::ILRemoveLastID(parent.p)) return E_OUTOFMEMORY;
    std::vector<PCUITEMID_CHILD> children;
    for (const Pidl& id : ids) {
        if (!::ILIsParent(parent.p, id.p, TRUE)) return E_NOTIMPL;
        children.push_back(::ILFindLastID(id.p));
    }
    return folder->GetUIObjectOf(nullptr, static_cast<UINT>(children.size()), children.data(), IID_IDataObject, nullptr,
                                 data.put_void());
}

// A mouse button the thread's input state holds down (the logical button, as its messages
// came: swapped buttons included).
bool held(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

// The buttons held down when the drag begins (the MK_ flags of the drop source's key state).
DWORD buttons_down() {
    DWORD down = 0;
    if (held(VK_LBUTTON)) down |= MK_LBUTTON;
    if (held(VK_RBUTTON)) down |= MK_RBUTTON;
    if (held(VK_MBUTTON)) down |= MK_MBUTTON;
    return down;
}

// The drop source: the drag goes on while a button that began it is held; Escape cancels,
// releasing them drops.
class DropSource final : public IDropSource {
public:
    explicit DropSource(DWORD buttons) : buttons_(buttons) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDropSource) {
            *out = static_cast<IDropSource*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the stack of the drag: counting keeps the calls balanced, never frees.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
        if (escape) return DRAGDROP_S_CANCEL;
        if (buttons_ == 0 || (keys & buttons_) != buttons_) {
            dropped_ = true;
            return DRAGDROP_S_DROP;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

    bool dropped() const { return dropped_; }
    DWORD buttons() const { return buttons_; }

private:
    DWORD buttons_;
    ULONG refs_ = 1;
    bool dropped_ = false;
};

// The first file as the drag's image when the imaging component decodes it as a picture:
// fit into kDragImageSide pixels, the pointer at its centre. Without one the drag has no
// image of its own.
void set_drag_image(IDataObject* data, const fs::path& file) {
    Com<IWICImagingFactory> wic;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  wic.put_void())))
        return;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    UINT w = 0, h = 0;
    if (FAILED(wic->CreateDecoderFromFilename(file.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                              decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetSize(&w, &h)) || w == 0 || h == 0)
        return;
    const double scale = std::min(1.0, static_cast<double>(kDragImageSide) / std::max(w, h));
    const UINT tw = std::max(1u, static_cast<UINT>(std::lround(w * scale)));
    const UINT th = std::max(1u, static_cast<UINT>(std::lround(h * scale)));
    Com<IWICBitmapScaler> scaler;
    Com<IWICFormatConverter> converter;
    if (FAILED(wic->CreateBitmapScaler(scaler.put())) ||
        FAILED(scaler->Initialize(frame.get(), tw, th, WICBitmapInterpolationModeFant)) ||
        FAILED(wic->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(scaler.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(tw);
    info.bmiHeader.biHeight = -static_cast<LONG>(th);  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return;
    SHDRAGIMAGE image{};
    image.sizeDragImage = SIZE{static_cast<LONG>(tw), static_cast<LONG>(th)};
    image.ptOffset = POINT{static_cast<LONG>(tw / 2), static_cast<LONG>(th / 2)};
    image.hbmpDragImage = bitmap;
    image.crColorKey = CLR_NONE;
    Com<IDragSourceHelper> helper;
    // The helper owns the bitmap once it took it.
    if (FAILED(converter->CopyPixels(nullptr, tw * 4, tw * 4 * th, static_cast<BYTE*>(bits))) ||
        FAILED(::CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDragSourceHelper,
                                  helper.put_void())) ||
        FAILED(helper->InitializeFromBitmap(&image, data)))
        ::DeleteObject(bitmap);
}

// The pointer rests over the program's own window (or one of its child windows).
bool over_own_window(HWND window, POINT at) {
    HWND under = ::WindowFromPoint(at);
    return under != nullptr && ::GetAncestor(under, GA_ROOT) == ::GetAncestor(window, GA_ROOT);
}

// The drag loop took the release of the buttons that began the drag: the window is given
// it back, so that it no longer counts them as held.
void give_back_release(HWND window, const DropSource& source, POINT at) {
    if (!source.dropped() || !::ScreenToClient(window, &at)) return;
    const LPARAM where = MAKELPARAM(static_cast<short>(at.x), static_cast<short>(at.y));
    const struct {
        DWORD flag;
        int key;
        UINT message;
    } buttons[] = {{MK_LBUTTON, VK_LBUTTON, WM_LBUTTONUP},
                   {MK_RBUTTON, VK_RBUTTON, WM_RBUTTONUP},
                   {MK_MBUTTON, VK_MBUTTON, WM_MBUTTONUP}};
    for (const auto& b : buttons)
        if ((source.buttons() & b.flag) && !held(b.key)) ::PostMessageW(window, b.message, 0, where);
}

}  // namespace

Result<Com<IDataObject>> win::file_drag_data(const std::vector<fs::path>& files) {
    if (files.empty())
        return std::unexpected(Error{std::string(tr("aucun fichier a glisser", "no file to drag")), std::nullopt});
    std::vector<Pidl> ids;
    for (const fs::path& f : files) {
        std::wstring path = f.native();
        if (win::holds_nul(std::wstring_view(path))) return unresolved();
        std::replace(path.begin(), path.end(), L'/', L'\\');
        ids.emplace_back(::ILCreateFromPathW(path.c_str()));
        if (!ids.back().p) return unresolved();
    }
    std::vector<PCIDLIST_ABSOLUTE> list;
    for (const Pidl& id : ids) list.push_back(id.p);
    Com<IShellItemArray> items;
    HRESULT hr = ::SHCreateShellItemArrayFromIDLists(static_cast<UINT>(list.size()), list.data(), items.put());
    if (FAILED(hr)) return std::unexpected(win::hresult_error(hr));
    Com<IDataObject> data;
    hr = items->BindToHandler(nullptr, BHID_DataObject, IID_IDataObject, data.put_void());
    if (hr == E_NOTIMPL) hr = folder_data_object(ids, data);
    if (FAILED(hr)) return std::unexpected(win::hresult_error(hr));
    return data;
}

Result<DragResult> run_file_drag(const NativeWindow& nw, const std::vector<fs::path>& files) {
    if (auto hooked = detail::drag_through_hook(nw, files)) return std::move(*hooked);
    HWND window = reinterpret_cast<HWND>(nw.window);
    if (window == nullptr || !::IsWindow(window))
        return std::unexpected(Error{std::string(tr("pas de fenetre", "no window")), std::nullopt});
    const OleScope ole;  // outlives the drag's objects
    if (FAILED(ole.result())) return std::unexpected(win::hresult_error(ole.result()));
    auto data = win::file_drag_data(files);
    if (!data) return std::unexpected(std::move(data.error()));
    set_drag_image(data->get(), files.front());

    DropSource source(buttons_down());
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT hr = ::DoDragDrop(data->get(), &source, DROPEFFECT_COPY, &effect);
    if (FAILED(hr)) return std::unexpected(win::hresult_error(hr));
    POINT at{};
    if (!::GetCursorPos(&at)) return std::unexpected(win::last_error());
    DragResult result;
    result.dropped = source.dropped();
    result.pointer = PointerPos{at.x, at.y};
    POINT origin{0, 0};
    if (::ClientToScreen(window, &origin)) result.client_origin = PointerPos{origin.x, origin.y};
    // A drop on the program's own window is the caller's to place, whatever took it there.
    result.accepted = hr == DRAGDROP_S_DROP && effect != DROPEFFECT_NONE && !over_own_window(window, at);
    give_back_release(window, source, at);
    return result;
}

}  // namespace tf::platform
