/*
 * Gets the Windows shell's picture for a file as RGBA pixels. The path becomes a shell item, the
 * item's image factory makes a bitmap, and bitmap_pixels reads that bitmap into the result. A step
 * that fails ends the call with an error, which carries the system's text except when the bitmap
 * itself cannot be read.
 */
#include "platform/shell_pictures.h"

#include <windows.h>

#include <shobjidl.h>

#include <algorithm>
#include <string>

#include "platform/win32/bitmap_pixels.h"
#include "platform/win32/com.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_text.h"
#include "util/lang.h"

namespace tf::platform {
namespace {

std::unexpected<Error> no_picture(HRESULT hr) {
    return std::unexpected(Error{
        std::string(tr("Le shell n'a pas d'image pour ce fichier : ", "The shell has no picture for this file: ")) +
            win::hresult_error(hr).text,
        std::nullopt});
}

}  // namespace

Result<RgbaPixels> shell_thumbnail_pixels(const std::filesystem::path& path, int size) {
    // Declared before the Com pointers, so it is destroyed after them: they must be released while
    // COM is still up.
    const win::ComApartment com;
    std::wstring text = path.native();
    // The shell's parser wants backslashes, so "C:/a/b.png" is passed as "C:\a\b.png".
    std::replace(text.begin(), text.end(), L'/', L'\\');
    if (text.empty() || win::holds_nul(std::wstring_view(text))) return no_picture(E_INVALIDARG);
    win::Com<IShellItem> item;
    HRESULT hr = ::SHCreateItemFromParsingName(text.c_str(), nullptr, IID_IShellItem, item.put_void());
    // A success code without an object becomes E_FAIL, so the error text never describes a
    // success.
    if (FAILED(hr) || !item) return no_picture(FAILED(hr) ? hr : E_FAIL);
    win::Com<IShellItemImageFactory> factory;
    hr = item->QueryInterface(IID_IShellItemImageFactory, factory.put_void());
    if (FAILED(hr) || !factory) return no_picture(FAILED(hr) ? hr : E_NOINTERFACE);
    HBITMAP bitmap = nullptr;
    // The shell fits the picture into the square, and gives the type's icon when the file
    // has no thumbnail.
    hr = factory->GetImage(SIZE{size, size}, SIIGBF_RESIZETOFIT, &bitmap);
    const win::OwnedBitmap owned(bitmap);
    if (FAILED(hr) || bitmap == nullptr) return no_picture(FAILED(hr) ? hr : E_FAIL);
    std::optional<RgbaPixels> pixels = win::bitmap_pixels(bitmap);
    if (!pixels)
        return std::unexpected(
            Error{std::string(tr("L'image du shell n'a pas pu etre lue.", "The shell's picture could not be read.")),
                  std::nullopt});
    return std::move(*pixels);
}

}  // namespace tf::platform
