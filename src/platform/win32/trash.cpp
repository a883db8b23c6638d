#include "platform/trash.h"

// windows.h comes first: the shell headers need its definitions.
#include <windows.h>

#include <oleauto.h>
#include <propkey.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cwctype>
#include <vector>

#include "platform/win32/com.h"
#include "platform/win32/trash_listings.h"
#include "platform/win32/win_file.h"
#include "util/lang.h"
#include "util/path_compare.h"
#include "util/quoted.h"

// The Windows Recycle Bin. An item goes there through the shell's file operation object
// (IFileOperation), or, where the system lacks it, through SHFileOperationW; both are told
// never to delete anything for good (an item the Recycle Bin cannot take is refused, not
// destroyed). The item is then found again in the Recycle Bin's shell folder, whose
// entries give the parsing name, the display name, the original folder and the deletion
// time a restore needs. A restore moves the entry back into its folder with the file
// operation object, or, where that is lacking, with the entry's own "undelete" command,
// and checks that the item is back.
namespace tf::platform {
namespace fs = std::filesystem;
using win::Com;
using win::Pidl;
namespace {

// The texts of this file are English but one: English quotes, and that one in the quotes
// of its language.
std::string quoted(const fs::path& p) { return "\"" + win::to_utf8(p.native()) + "\""; }

std::unexpected<Error> refused(const std::string& details, std::optional<int> code = std::nullopt) {
    return std::unexpected(Error{"Trash operation failed: " + details, code});
}

std::string windows_error(HRESULT hr) { return "windows error: " + win::win32_error(static_cast<DWORD>(hr)).text; }

std::unexpected<Error> refused_hr(HRESULT hr) { return refused(windows_error(hr), win::errno_of_hresult(hr)); }

bool same_text(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const wchar_t x = a[i] == L'/' ? L'\\' : a[i];
        const wchar_t y = b[i] == L'/' ? L'\\' : b[i];
        if (std::towlower(x) != std::towlower(y)) return false;
    }
    return true;
}

// Two folders compared component by component, without regard to case.
bool same_folder(const fs::path& a, const fs::path& b) {
    auto i = a.begin(), j = b.begin();
    for (;; ++i, ++j) {
        while (i != a.end() && i->empty()) ++i;
        while (j != b.end() && j->empty()) ++j;
        if (i == a.end() || j == b.end()) return i == a.end() && j == b.end();
        if (!same_text(i->native(), j->native())) return false;
    }
}

// "\\?\C:\x" as the shell takes it ("C:\x"; "\\?\UNC\s\x" as "\\s\x").
std::wstring shell_path(const std::wstring& p) {
    if (p.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + p.substr(8);
    if (p.starts_with(L"\\\\?\\")) return p.substr(4);
    return p;
}

std::int64_t unix_seconds(const FILETIME& ft) {
    const std::uint64_t t = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<std::int64_t>((t - 116444736000000000ULL) / 10000000ULL);
}

// A date as the shell shows it in a column ("12/16/2026 2:08 PM", local time, in the
// user's format), read back with the user's format; nullopt when it does not read.
std::optional<std::int64_t> shown_date_seconds(std::wstring text) {
    std::erase_if(text, [](wchar_t c) { return c == 0x200E || c == 0x200F; });  // direction marks
    DATE date = 0;
    if (FAILED(::VarDateFromStr(text.data(), LOCALE_USER_DEFAULT, 0, &date))) return std::nullopt;
    SYSTEMTIME local{}, utc{};
    if (!::VariantTimeToSystemTime(date, &local) || !::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc))
        return std::nullopt;
    FILETIME ft{};
    if (!::SystemTimeToFileTime(&utc, &ft)) return std::nullopt;
    return unix_seconds(ft);
}

std::wstring strret_text(STRRET& s, LPCITEMIDLIST child) {
    wchar_t* text = nullptr;
    if (FAILED(::StrRetToStrW(&s, child, &text)) || !text) return {};
    std::wstring out(text);
    ::CoTaskMemFree(text);
    return out;
}

// One entry of the Recycle Bin.
struct BinEntry {
    std::wstring parsing_name;
    std::wstring display_name;
    std::wstring origin_folder;
    std::optional<std::int64_t> deleted_at;
};

const PROPERTYKEY kDisplacedFrom = {{0x9B174B33, 0x40FF, 0x11D2, {0xA2, 0x7E, 0x00, 0xC0, 0x4F, 0xC3, 0x08, 0x71}}, 2};
const PROPERTYKEY kDisplacedDate = {{0x9B174B33, 0x40FF, 0x11D2, {0xA2, 0x7E, 0x00, 0xC0, 0x4F, 0xC3, 0x08, 0x71}}, 3};

// The Recycle Bin's shell folder, with the columns that show the original folder and the
// deletion date (for systems whose items lack those properties).
struct Bin {
    Pidl pidl;
    Com<IShellFolder2> folder;
    int origin_column = -1;
    int date_column = -1;
};

// Called within a COM apartment (the mover's, or the restore's).
Result<void> open_bin(Bin& bin) {
    Com<IShellFolder> desktop;
    HRESULT hr = ::SHGetDesktopFolder(desktop.put());
    if (SUCCEEDED(hr)) hr = ::SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &bin.pidl.p);
    if (SUCCEEDED(hr)) hr = desktop->BindToObject(bin.pidl.p, nullptr, IID_IShellFolder2, bin.folder.put_void());
    if (FAILED(hr)) return refused_hr(hr);
    for (UINT c = 0; c < 64; ++c) {
        SHCOLUMNID id{};
        if (FAILED(bin.folder->MapColumnToSCID(c, &id))) break;
        if (id.fmtid != kDisplacedFrom.fmtid) continue;
        if (id.pid == kDisplacedFrom.pid) bin.origin_column = static_cast<int>(c);
        if (id.pid == kDisplacedDate.pid) bin.date_column = static_cast<int>(c);
    }
    return {};
}

std::wstring column_text(const Bin& bin, LPCITEMIDLIST child, int column) {
    if (column < 0) return {};
    SHELLDETAILS details{};
    if (FAILED(bin.folder->GetDetailsOf(child, static_cast<UINT>(column), &details))) return {};
    return strret_text(details.str, child);
}

// The entry's record: the properties of its shell item where the system has them, else
// the texts of its columns.
BinEntry read_entry(const Bin& bin, LPCITEMIDLIST child) {
    BinEntry e;
    STRRET s{};
    if (SUCCEEDED(bin.folder->GetDisplayNameOf(child, SHGDN_FORPARSING, &s))) e.parsing_name = strret_text(s, child);
    if (SUCCEEDED(bin.folder->GetDisplayNameOf(child, SHGDN_INFOLDER, &s))) e.display_name = strret_text(s, child);
    Pidl full;
    full.p = ::ILCombine(bin.pidl.p, child);
    Com<IShellItem2> item;
    if (full.p && SUCCEEDED(::SHCreateItemFromIDList(full.p, IID_IShellItem2, item.put_void()))) {
        wchar_t* name = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_DESKTOPABSOLUTEPARSING, &name)) && name) {
            e.parsing_name = name;
            ::CoTaskMemFree(name);
        }
        wchar_t* origin = nullptr;
        if (SUCCEEDED(item->GetString(kDisplacedFrom, &origin)) && origin) {
            e.origin_folder = origin;
            ::CoTaskMemFree(origin);
        }
        FILETIME ft{};
        if (SUCCEEDED(item->GetFileTime(kDisplacedDate, &ft))) e.deleted_at = unix_seconds(ft);
    }
    if (e.origin_folder.empty()) e.origin_folder = column_text(bin, child, bin.origin_column);
    if (!e.deleted_at) e.deleted_at = shown_date_seconds(column_text(bin, child, bin.date_column));
    return e;
}

// Every entry of the Recycle Bin, in the shell's order, each with its id list (relative
// to the bin) when `keep` is set.
struct Listed {
    BinEntry entry;
    LPITEMIDLIST child = nullptr;
};

class BinListing {
public:
    BinListing() = default;
    BinListing(const BinListing&) = delete;
    BinListing& operator=(const BinListing&) = delete;
    ~BinListing() {
        for (auto& l : items) ::CoTaskMemFree(l.child);
    }
    Bin bin;
    std::vector<Listed> items;
};

std::atomic<std::uint64_t> g_bin_listings{0};

Result<void> list_bin(BinListing& out) {
    g_bin_listings.fetch_add(1, std::memory_order_relaxed);
    if (auto opened = open_bin(out.bin); !opened) return opened;
    Com<IEnumIDList> items;
    const HRESULT hr =
        out.bin.folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, items.put());
    if (FAILED(hr)) return refused_hr(hr);
    if (hr == S_FALSE || !items) return {};  // an empty Recycle Bin
    LPITEMIDLIST child = nullptr;
    ULONG got = 0;
    while (items->Next(1, &child, &got) == S_OK && got == 1) {
        out.items.push_back(Listed{read_entry(out.bin, child), child});
        child = nullptr;
    }
    return {};
}

// The name without its last extension (".profile" and ".." stay whole).
std::wstring stem_of(const std::wstring& name) {
    const std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0 || name == L"..") return name;
    return name.substr(0, dot);
}

// The entry of an item moved at `moved_at`: origin and name (else stem) matching, the
// deletion time nearest to the move first, the later listed of equal ones; none of those
// `taken` by another item.
const BinEntry* find_moved(const BinListing& listing, const fs::path& folder, const std::wstring& name,
                           std::int64_t moved_at, const std::vector<const BinEntry*>& taken) {
    const auto distance = [&](const BinEntry& e) {
        const std::int64_t d = e.deleted_at.value_or(0) - moved_at;
        return d < 0 ? -d : d;
    };
    for (const std::wstring& wanted : {name, stem_of(name)}) {
        const BinEntry* best = nullptr;
        for (const auto& l : listing.items) {
            const BinEntry& e = l.entry;
            if (e.display_name != wanted || !same_folder(fs::path(e.origin_folder), folder)) continue;
            if (std::find(taken.begin(), taken.end(), &e) != taken.end()) continue;
            if (!best || distance(e) <= distance(*best)) best = &e;
        }
        if (best) return best;
    }
    return nullptr;
}

// IFileOperation, when the system has it: E_NOTIMPL (or no object) says to fall back.
bool lacks_file_operation(HRESULT hr) { return hr == E_NOTIMPL || hr == REGDB_E_CLASSNOTREG || hr == E_NOINTERFACE; }

// FOF_NO_UI | FOF_ALLOWUNDO | FOF_WANTNUKEWARNING: an item that cannot be recycled makes
// the shell abort, without any dialog, instead of deleting it.
constexpr DWORD kRecycleFlags =
    FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR | FOF_ALLOWUNDO | FOF_WANTNUKEWARNING;

// 0: done; else the failure (kNotAvailable: no file operation object on this system).
constexpr HRESULT kNotAvailable = E_NOTIMPL;

HRESULT recycle_with_file_operation(const std::wstring& path, bool& aborted) {
    Com<IFileOperation> op;
    HRESULT hr = ::CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation, op.put_void());
    if (FAILED(hr)) return lacks_file_operation(hr) ? kNotAvailable : hr;
    hr = op->SetOperationFlags(kRecycleFlags);
    Com<IShellItem> item;
    if (SUCCEEDED(hr)) hr = ::SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, item.put_void());
    if (SUCCEEDED(hr)) hr = op->DeleteItem(item.get(), nullptr);
    if (SUCCEEDED(hr)) hr = op->PerformOperations();
    BOOL any = FALSE;
    if (SUCCEEDED(hr)) hr = op->GetAnyOperationsAborted(&any);
    if (hr == E_NOTIMPL) return kNotAvailable;
    aborted = any != FALSE;
    return hr;
}

HRESULT recycle_with_shell_operation(const std::wstring& path, bool& aborted) {
    std::wstring from = path;
    from.push_back(L'\0');  // the list ends with two NULs
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = static_cast<FILEOP_FLAGS>(kRecycleFlags);
    const int rc = ::SHFileOperationW(&op);
    aborted = op.fAnyOperationsAborted != FALSE;
    if (rc != 0) return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
    return S_OK;
}

// The item the caller named: absolute, without trailing separators, with a name.
struct Named {
    fs::path abs;
    fs::path folder;
    std::wstring name;
};

Result<Named> named_item(const fs::path& given) {
    fs::path abs = given;
    if (!abs.is_absolute()) {
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        if (ec)
            return refused("the current folder, needed to complete the relative path " + quoted(given) +
                           ", cannot be read: " + ec.message());
        abs = cwd / given;
    }
    std::wstring text = shell_path(abs.native());
    std::replace(text.begin(), text.end(), L'/', L'\\');
    while (text.size() > 3 && text.back() == L'\\') text.pop_back();
    abs = fs::path(text);
    const std::wstring name = abs.filename().native();
    if (!abs.has_relative_path() || name.empty() || name == L"." || name == L"..")
        return refused(quoted(given) + " is a root or names no item of its own");
    for (const auto& part : abs)
        if (same_text(part.native(), L"$Recycle.Bin")) return refused(quoted(given) + " is already in the trash");
    // The shell takes plain paths only, which its normaliser rewrites: a name ending in a dot
    // or a space would name the item without them ("report " is "report"), and a device
    // name ("nul.txt") the device. Such an item is refused rather than another one moved.
    for (const auto& part : abs.relative_path()) {
        const std::wstring& n = part.native();
        if (n.empty() || n == L"." || n == L"..") continue;
        if (n.back() == L'.' || n.back() == L' ' || is_drive_system_special_name(win::to_utf8(n)))
            return refused(quoted_in_language(win::to_utf8(given.native())) +
                           std::string(tr(" : la Corbeille ne peut atteindre ce nom tel qu'il est ecrit (un point ou "
                                          "une espace a la fin, ou un nom de peripherique)",
                                          ": the Recycle Bin cannot reach this name as written (a dot or a space at "
                                          "its end, or a device name)")));
    }
    return Named{abs, abs.parent_path(), name};
}

}  // namespace

// The mover's thread in the single-threaded apartment while the mover lives: its moves and
// its listing use the shell's objects.
struct TrashMover::State {
    win::ComApartment com;
};

TrashMover::TrashMover() : state_(std::make_unique<State>()) {}
TrashMover::~TrashMover() = default;
TrashMover::TrashMover(TrashMover&&) noexcept = default;
TrashMover& TrashMover::operator=(TrashMover&&) noexcept = default;

// One shell operation per item, so a stop takes effect between two items. The shell says
// where an item went only in a listing of the whole Recycle Bin: that listing is left to
// complete(), once for all the items of a job.
Result<TrashedItem> TrashMover::move(const fs::path& path) {
    auto named = named_item(path);
    if (!named) return std::unexpected(named.error());
    if (::GetFileAttributesW(named->abs.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        return refused(quoted(path) + " cannot be read: " + win::win32_error(code).text, win::errno_of(code));
    }
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    bool aborted = false;
    HRESULT hr = recycle_with_file_operation(named->abs.native(), aborted);
    if (hr == kNotAvailable) hr = recycle_with_shell_operation(named->abs.native(), aborted);
    if (FAILED(hr)) return refused_hr(hr);
    if (aborted || ::GetFileAttributesW(named->abs.c_str()) != INVALID_FILE_ATTRIBUTES)
        return refused("Some operations were aborted");

    TrashedItem out;
    out.deleted_path = path;
    out.display_name = win::to_utf8(named->name);
    out.origin_folder = named->folder;
    out.deleted_at = now;
    return out;
}

// The records a restore needs, from one listing. Without it (the Recycle Bin cannot be
// listed) the items are still in the Recycle Bin, and a restore finds no entry to put back.
void TrashMover::complete(std::vector<TrashedItem>& items) {
    const auto partial = [](const TrashedItem& item) { return item.parsing_name.empty(); };
    if (std::none_of(items.begin(), items.end(), partial)) return;
    BinListing listing;
    if (!list_bin(listing)) return;
    std::vector<const BinEntry*> taken;
    for (TrashedItem& item : items) {
        if (!partial(item)) continue;
        const BinEntry* e =
            find_moved(listing, item.origin_folder, win::to_wide(item.display_name), item.deleted_at, taken);
        if (!e) continue;
        taken.push_back(e);
        item.parsing_name = win::to_utf8(e->parsing_name);
        item.display_name = win::to_utf8(e->display_name);
        item.origin_folder = fs::path(e->origin_folder);
        if (e->deleted_at) item.deleted_at = *e->deleted_at;
    }
}

Result<TrashedItem> move_to_trash(const fs::path& path) {
    TrashMover mover;
    auto moved = mover.move(path);
    if (!moved) return moved;
    std::vector<TrashedItem> items{std::move(*moved)};
    mover.complete(items);
    return std::move(items.front());
}

namespace win {

std::uint64_t recycle_bin_listings() { return g_bin_listings.load(std::memory_order_relaxed); }

}  // namespace win

namespace {

// The entry a record names: the same parsing name, origin and name, and the deletion time
// the record holds (the latest listed of those that match).
const Listed* find_recorded(const BinListing& listing, const TrashedItem& item, bool& name_seen) {
    const std::wstring parsing = win::to_wide(item.parsing_name);
    const std::wstring display = win::to_wide(item.display_name);
    const Listed* found = nullptr;
    for (const auto& l : listing.items) {
        if (l.entry.parsing_name != parsing) continue;
        name_seen = true;
        if (l.entry.display_name != display || !same_folder(fs::path(l.entry.origin_folder), item.origin_folder))
            continue;
        if (l.entry.deleted_at && *l.entry.deleted_at != item.deleted_at) continue;
        found = &l;
    }
    return found;
}

HRESULT restore_with_file_operation(const TrashedItem& item) {
    Com<IFileOperation> op;
    HRESULT hr = ::CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation, op.put_void());
    if (FAILED(hr)) return lacks_file_operation(hr) ? kNotAvailable : hr;
    // FOF_NO_UI | FOFX_EARLYFAILURE
    hr =
        op->SetOperationFlags(FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR | FOFX_EARLYFAILURE);
    Com<IShellItem> entry, folder;
    const std::wstring parsing = win::to_wide(item.parsing_name);
    const std::wstring origin = item.origin_folder.native();
    const std::wstring name = win::to_wide(item.display_name);
    if (SUCCEEDED(hr)) hr = ::SHCreateItemFromParsingName(parsing.c_str(), nullptr, IID_IShellItem, entry.put_void());
    if (SUCCEEDED(hr)) hr = ::SHCreateItemFromParsingName(origin.c_str(), nullptr, IID_IShellItem, folder.put_void());
    if (SUCCEEDED(hr)) hr = op->MoveItem(entry.get(), folder.get(), name.c_str(), nullptr);
    if (SUCCEEDED(hr)) hr = op->PerformOperations();
    return hr == E_NOTIMPL ? kNotAvailable : hr;
}

// The entry's own "undelete" command, found by its verb (or, where the menu gives no
// verbs, by its text "Restore"): never any other command of the menu.
HRESULT restore_with_entry_command(const BinListing& listing, const Listed& entry) {
    Com<IContextMenu> menu;
    LPCITEMIDLIST child = entry.child;
    HRESULT hr = listing.bin.folder->GetUIObjectOf(nullptr, 1, &child, IID_IContextMenu, nullptr, menu.put_void());
    if (FAILED(hr)) return hr;
    HMENU popup = ::CreatePopupMenu();
    if (!popup) return HRESULT_FROM_WIN32(::GetLastError());
    constexpr UINT kFirst = 1;
    hr = menu->QueryContextMenu(popup, 0, kFirst, 0x7fff, CMF_NORMAL);
    std::optional<UINT> restore;
    const int count = SUCCEEDED(hr) ? ::GetMenuItemCount(popup) : 0;
    for (int i = 0; i < count && !restore; ++i) {
        const UINT id = ::GetMenuItemID(popup, i);
        if (id == static_cast<UINT>(-1) || id < kFirst) continue;
        wchar_t verb[64] = {};
        if (SUCCEEDED(menu->GetCommandString(id - kFirst, GCS_VERBW, nullptr, reinterpret_cast<char*>(verb), 64))) {
            if (same_text(verb, L"undelete")) restore = id - kFirst;
            continue;
        }
        wchar_t text[128] = {};
        ::GetMenuStringW(popup, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        std::wstring shown(text);
        std::erase(shown, L'&');
        if (same_text(shown, L"Restore")) restore = id - kFirst;
    }
    ::DestroyMenu(popup);
    if (FAILED(hr)) return hr;
    if (!restore) return E_NOTIMPL;
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    info.fMask = CMIC_MASK_FLAG_NO_UI;
    info.lpVerb = MAKEINTRESOURCEA(*restore);
    info.nShow = SW_HIDE;
    return menu->InvokeCommand(&info);
}

bool item_exists(const fs::path& p) { return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

[[nodiscard]] std::expected<void, RestoreError> restore_from_trash(const TrashedItem& item) {
    const fs::path location = item.origin_folder / fs::path(win::to_wide(item.display_name));
    auto fail = [&](RestoreFailure kind, std::optional<int> code = std::nullopt, std::string text = {}) {
        return std::unexpected(RestoreError{kind, location, code, std::move(text)});
    };
    for (const auto& part : item.origin_folder)
        if (part == "..") return fail(RestoreFailure::DotDot);
    const std::wstring name = win::to_wide(item.display_name);
    if (!item.origin_folder.is_absolute() || name.empty() || name == L"." || name == L".." ||
        name.find_first_of(L"\\/:") != std::wstring::npos || item.parsing_name.empty())
        return fail(RestoreFailure::InvalidRecord);
    if (item_exists(location)) return fail(RestoreFailure::OriginTaken);

    const win::ComApartment com;  // outlives the listing's objects
    BinListing listing;
    if (auto listed = list_bin(listing); !listed)
        return fail(RestoreFailure::Failed, listed.error().os_code, listed.error().text);
    bool name_seen = false;
    const Listed* entry = find_recorded(listing, item, name_seen);
    if (!entry) return fail(name_seen ? RestoreFailure::NotTheItem : RestoreFailure::NotInTrash);

    HRESULT hr = restore_with_file_operation(item);
    if (hr == kNotAvailable) hr = restore_with_entry_command(listing, *entry);
    if (FAILED(hr)) return fail(RestoreFailure::Failed, win::errno_of_hresult(hr), windows_error(hr));
    // A command that reports success but left the entry where it was is no restore.
    if (!item_exists(location))
        return fail(RestoreFailure::Failed, std::nullopt, "windows error: the item was not restored");
    // A name the Recycle Bin showed without its extension gets its full name back.
    const fs::path deleted = item.deleted_path;
    if (!same_folder(location, deleted) && deleted.is_absolute() && !item_exists(deleted))
        ::MoveFileExW(location.c_str(), deleted.c_str(), 0);
    return {};
}

}  // namespace tf::platform
