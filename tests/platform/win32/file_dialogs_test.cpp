// The shell's folder picker and save dialog: the requests as the dialogs take them, and the
// dialogs answered as a user would. Both suites run where the Wine run gives an X display
// of their own: without one Wine cannot make the dialogs.
#include <gtest/gtest.h>

#include <windows.h>

#include <shobjidl.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/folder_picker.h"
#include "platform/save_file_picker.h"
#include "platform/win32/com.h"
#include "platform/win32/desktop.h"
#include "platform/win32/file_dialog_setup.h"
#include "platform/win32/win_temp.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;

// The folder a dialog will open in, nullopt when none was given to it.
std::optional<fs::path> start_folder(IFileDialog* dialog) {
    win::Com<IShellItem> folder;
    PWSTR text = nullptr;
    if (FAILED(dialog->GetFolder(folder.put())) || !folder || FAILED(folder->GetDisplayName(SIGDN_FILESYSPATH, &text)))
        return std::nullopt;
    fs::path out(std::wstring(text, ::lstrlenW(text)));
    ::CoTaskMemFree(text);
    return out;
}

bool same_folder(const std::optional<fs::path>& got, const fs::path& want) {
    std::error_code ec;
    return got && fs::equivalent(*got, want, ec);
}

FILEOPENDIALOGOPTIONS options_of(IFileDialog* dialog) {
    FILEOPENDIALOGOPTIONS options = 0;
    EXPECT_EQ(dialog->GetOptions(&options), S_OK);
    return options;
}

// A folder with a name beyond ASCII, a file and a missing name in it.
struct Places {
    test::WinTempFolder temp;
    fs::path folder = temp.path() / L"dossier \u00e9t\u00e9 \u65e5\u672c";
    fs::path file = folder / L"old.txt";
    fs::path missing = temp.path() / L"gone";
    Places() {
        fs::create_directory(folder);
        test::write_bytes(file, "old");
    }
};

class WinFileDialogs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(com.result())); }
    const win::ComApartment com;  // outlives the dialogs of each case
    Places places;
};

TEST_F(WinFileDialogs, TheSaveRequestGivesTheNameTheFolderAndTheOverwritePrompt) {
    struct Case {
        fs::path folder;
        std::string name;
        bool starts_there;
    };
    const std::vector<Case> cases = {
        {places.folder, "notes \u00e9t\u00e9.txt", true},
        {fs::path(places.folder.native() + L"\\"), "archive.zip", true},
        {{}, "archive.zip", false},
        {places.missing, "a.txt", false},
        {places.file, "b.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::utf8_of(c.folder) + " / " + c.name);
        auto dialog = win::save_dialog(SaveFileRequest{"Save as", c.folder, c.name});
        ASSERT_TRUE(dialog) << dialog.error().text;
        const FILEOPENDIALOGOPTIONS options = options_of(dialog->get());
        EXPECT_EQ(options & win::kSaveDialogOptions, win::kSaveDialogOptions);
        EXPECT_EQ(options & FOS_PICKFOLDERS, 0u);
        PWSTR name = nullptr;
        ASSERT_EQ((*dialog)->GetFileName(&name), S_OK);
        EXPECT_EQ(test::utf8_of(fs::path(name)), c.name);
        ::CoTaskMemFree(name);
        const auto start = start_folder(dialog->get());
        if (c.starts_there) EXPECT_TRUE(same_folder(start, places.folder));
        else EXPECT_FALSE(start && fs::path(*start).filename() == c.folder.filename());
    }
}

TEST_F(WinFileDialogs, TheFolderPickerPicksFoldersFromItsStart) {
    auto dialog = win::folder_dialog("Extract to", places.folder);
    ASSERT_TRUE(dialog) << dialog.error().text;
    EXPECT_EQ(options_of(dialog->get()) & win::kFolderDialogOptions, win::kFolderDialogOptions);
    EXPECT_TRUE(same_folder(start_folder(dialog->get()), places.folder));

    // A relative start is taken against the current folder; "/" is a separator.
    const fs::path was = fs::current_path();
    fs::current_path(places.folder);
    auto here = win::folder_dialog("", ".");
    fs::current_path(was);
    ASSERT_TRUE(here) << here.error().text;
    EXPECT_TRUE(same_folder(start_folder(here->get()), places.folder));
    std::wstring slashed = places.folder.native();
    std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
    auto forward = win::folder_dialog("", fs::path(slashed));
    ASSERT_TRUE(forward);
    EXPECT_TRUE(same_folder(start_folder(forward->get()), places.folder));
}

// A user on another thread: waits for the dialog titled `title` and answers it.
class User {
public:
    template <class Answer>
    User(std::wstring title, Answer answer)
        : thread_([title = std::move(title), answer = std::move(answer)] {
              HWND dialog = test::wait_for_dialog(title);
              if (dialog) answer(dialog);
          }) {}
    ~User() { thread_.join(); }

private:
    std::thread thread_;
};

TEST(WinDialogsOnDesktop, TheFolderPickerIsCancelledOrGivesTheFolderChosen) {
    Places places;
    {
        User user(L"Extract to", [](HWND dialog) { test::press(dialog, IDCANCEL); });
        EXPECT_EQ(pick_folder("Extract to", places.folder).kind, FolderPick::Kind::Cancelled);
    }
    FolderPick pick;
    {
        User user(L"Extraire vers", [&](HWND dialog) {
            test::type_file_name(dialog, places.folder.native());
            test::press(dialog, IDOK);
        });
        pick = pick_folder("Extraire vers", places.temp.path());
    }
    ASSERT_EQ(pick.kind, FolderPick::Kind::Picked) << pick.error;
    EXPECT_TRUE(same_folder(pick.folder, places.folder)) << test::utf8_of(pick.folder);
}

// The answer of the save dialog, which runs on a helper thread of its own.
SaveFilePick answer_of(Receiver<SaveFilePick> rx) {
    SaveFilePick pick;
    pick.kind = SaveFilePick::Kind::Failed;
    pick.error = "no answer";
    SaveFilePick got;
    if (rx.recv_for(got, std::chrono::minutes(3)) == RecvStatus::Value) pick = std::move(got);
    return pick;
}

TEST(WinDialogsOnDesktop, TheSaveDialogGivesTheNameTypedAndAsksBeforeReplacing) {
    Places places;
    {
        User user(L"Save as", [](HWND dialog) {
            test::type_file_name(dialog, L"new \u00e9t\u00e9.txt");
            test::press(dialog, IDOK);
        });
        const SaveFilePick pick = answer_of(ask_save_file({"Save as", places.folder, "proposed.txt"}));
        ASSERT_EQ(pick.kind, SaveFilePick::Kind::Picked) << pick.error;
        EXPECT_EQ(pick.path, places.folder / L"new \u00e9t\u00e9.txt");
    }
    // The existing file proposed: the dialog asks; "No" goes back to it, which is then
    // cancelled; "Yes" takes the file.
    for (const int reply : {IDNO, IDYES}) {
        SCOPED_TRACE(reply);
        User user(L"Enregistrer sous", [reply](HWND dialog) {
            test::press(dialog, IDOK);
            HWND question = test::wait_for_dialog(std::nullopt, {dialog});
            ASSERT_NE(question, nullptr);
            test::press(question, reply);
            if (reply == IDNO) {
                // Back in the dialog once the question is gone.
                while (::IsWindow(question)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                test::press(dialog, IDCANCEL);
            }
        });
        const SaveFilePick pick = answer_of(ask_save_file({"Enregistrer sous", places.folder, "old.txt"}));
        if (reply == IDNO) {
            EXPECT_EQ(pick.kind, SaveFilePick::Kind::Cancelled) << pick.error;
        } else {
            ASSERT_EQ(pick.kind, SaveFilePick::Kind::Picked) << pick.error;
            EXPECT_EQ(pick.path, places.file);
        }
        EXPECT_EQ(test::read_bytes(places.file), "old");
    }
}

}  // namespace
}  // namespace tf::platform
