#include "platform/folder_picker.h"
#include "platform/save_file_picker.h"

// windows.h comes first: the shell headers need its definitions.
#include <windows.h>

#include <shobjidl.h>

#include <algorithm>

#include "platform/file_dialogs.h"
#include "platform/win32/file_dialog_setup.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_text.h"

// The shell's file dialogs: its open dialog picking a folder, on the calling thread, and its
// save dialog, on a helper thread of its own. Each thread is in the single-threaded
// apartment the dialogs ask for while its dialog is up.
namespace tf::platform {
namespace fs = std::filesystem;
using win::Com;
namespace {

std::unexpected<Error> failed(HRESULT hr) { return std::unexpected(win::hresult_error(hr)); }

// The shell's item of a folder of the file system, when `folder` names one.
Com<IShellItem> folder_item(const fs::path& folder) {
    Com<IShellItem> item;
    if (folder.empty() || win::holds_nul(folder)) return item;
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec);
    if (ec) return item;
    std::wstring text = win::strip_long_prefix(absolute.native());
    std::replace(text.begin(), text.end(), L'/', L'\\');
    Com<IShellItem> found;
    SFGAOF attributes = 0;
    if (SUCCEEDED(::SHCreateItemFromParsingName(text.c_str(), nullptr, IID_IShellItem, found.put_void())) &&
        SUCCEEDED(found->GetAttributes(SFGAO_FOLDER | SFGAO_FILESYSTEM, &attributes)) &&
        (attributes & (SFGAO_FOLDER | SFGAO_FILESYSTEM)) == (SFGAO_FOLDER | SFGAO_FILESYSTEM))
        item = std::move(found);
    return item;
}

// The title, the program's options and the starting folder, common to both dialogs.
HRESULT set_up(IFileDialog* dialog, const std::string& title, const fs::path& folder, FILEOPENDIALOGOPTIONS options) {
    FILEOPENDIALOGOPTIONS own = 0;
    HRESULT hr = dialog->GetOptions(&own);
    if (SUCCEEDED(hr)) hr = dialog->SetOptions(own | options);
    if (SUCCEEDED(hr) && !title.empty()) hr = dialog->SetTitle(win::to_wide(title).c_str());
    if (FAILED(hr)) return hr;
    if (Com<IShellItem> start = folder_item(folder)) return dialog->SetFolder(start.get());
    return S_OK;
}

// The dialog shown, once it could be made.
template <class Dialog>
Result<std::optional<fs::path>> shown(Result<Com<Dialog>> dialog) {
    if (!dialog) return std::unexpected(std::move(dialog.error()));
    return win::show_file_dialog(dialog->get());
}

// The pick of a dialog's answer: Failed with the system's text, Picked, or Cancelled.
template <class Pick>
Pick pick_of(Result<std::optional<fs::path>> answer, fs::path Pick::*chosen) {
    Pick pick;
    if (!answer) {
        pick.kind = Pick::Kind::Failed;
        pick.error = answer.error().text;
    } else if (*answer) {
        pick.kind = Pick::Kind::Picked;
        pick.*chosen = std::move(**answer);
    }
    return pick;
}

SaveFilePick save_pick(const SaveFileRequest& request) {
    const win::ComApartment com;
    return pick_of(shown(win::save_dialog(request)), &SaveFilePick::path);
}

}  // namespace

Result<Com<IFileOpenDialog>> win::folder_dialog(const std::string& title, const fs::path& start) {
    Com<IFileOpenDialog> dialog;
    HRESULT hr =
        ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog, dialog.put_void());
    if (SUCCEEDED(hr)) hr = set_up(dialog.get(), title, start, kFolderDialogOptions);
    if (FAILED(hr)) return failed(hr);
    return dialog;
}

Result<Com<IFileSaveDialog>> win::save_dialog(const SaveFileRequest& request) {
    Com<IFileSaveDialog> dialog;
    HRESULT hr =
        ::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog, dialog.put_void());
    if (SUCCEEDED(hr)) hr = set_up(dialog.get(), request.title, request.folder, kSaveDialogOptions);
    if (SUCCEEDED(hr) && !request.file_name.empty()) hr = dialog->SetFileName(to_wide(request.file_name).c_str());
    if (FAILED(hr)) return failed(hr);
    return dialog;
}

Result<std::optional<fs::path>> win::show_file_dialog(IFileDialog* dialog) {
    HRESULT hr = dialog->Show(nullptr);
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
    Com<IShellItem> chosen;
    if (SUCCEEDED(hr)) hr = dialog->GetResult(chosen.put());
    PWSTR text = nullptr;
    if (SUCCEEDED(hr)) hr = chosen->GetDisplayName(SIGDN_FILESYSPATH, &text);
    if (FAILED(hr)) return failed(hr);
    fs::path path(std::wstring(text, ::lstrlenW(text)));
    ::CoTaskMemFree(text);
    return path;
}

FolderPick pick_folder(const std::string& title, const fs::path& start) {
    if (auto hooked = detail::pick_folder_through_hook(title, start)) return std::move(*hooked);
    const win::ComApartment com;
    return pick_of(shown(win::folder_dialog(title, start)), &FolderPick::folder);
}

Receiver<SaveFilePick> ask_save_file(const SaveFileRequest& request) {
    return detail::ask_save_file_on_helper(request, save_pick);
}

}  // namespace tf::platform
