// The Windows file-system layer on the system's own terms: the read-only and hidden
// attributes, a change seen by the folder watcher, paths past the classic length limit
// through the "\\?\" form, a file published by handle that a killed writer never leaves
// behind and that never takes an existing name, items reached by their exact names (a
// trailing space or dot, a device name with an extension), the Hidden and System marks
// of a listing, read-only folders removed, and the walk's status from the folder's record.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/dest_tree.h"
#include "platform/dir_listing.h"
#include "platform/dir_walk.h"
#include "platform/dir_watcher.h"
#include "platform/file_mode.h"
#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "platform/private_temp.h"
#include "platform/remove_tree.h"
#include "platform/win32/win_text.h"
#include "support/special_files.h"
#include "util/path_utf8.h"

namespace fs = std::filesystem;
namespace fsx = tf::platform;

namespace {

using namespace std::chrono_literals;

// A fresh folder under the system's temporary folder, removed with everything in it.
class WinTempDir {
public:
    WinTempDir() {
        static std::atomic<unsigned> n{0};
        path_ = fs::temp_directory_path() /
                (L"tf-win-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(n++));
        fs::create_directories(path_);
    }
    ~WinTempDir() { (void)fsx::remove_tree_no_follow(path_); }  // a leftover in the temporary folder harms no test
    WinTempDir(const WinTempDir&) = delete;
    WinTempDir& operator=(const WinTempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void write_new(const fs::path& p, std::string_view bytes) {
    auto f = fsx::WriteFile::create_new(p, 0644);
    ASSERT_TRUE(f) << f.error().text;
    ASSERT_TRUE(f->write_all(bytes.data(), bytes.size()));
    ASSERT_TRUE(f->close());
}

std::string read_all(const fs::path& p) {
    auto whole = fsx::read_whole_file(p, 1 << 20);
    return whole ? whole->bytes : "<" + whole.error().text + ">";
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    auto l = fsx::list_dir(dir);
    if (l)
        for (auto& e : *l) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
}

DWORD attributes(const fs::path& p) { return ::GetFileAttributesW(tf::platform::win::long_path(p)->c_str()); }

bool poll_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace

TEST(WinAttributes, ReadOnlyMarkRoundTripsAndStatusAndRemovalFollowIt) {
    WinTempDir t;
    const fs::path f = t.path() / L"f.txt";
    write_new(f, "data");
    EXPECT_FALSE(fsx::has_read_only_mark(f));
    {
        // A file made without write permission gets the read-only attribute.
        auto w = fsx::WriteFile::create_new(t.path() / L"ro.txt", 0444);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->write_all("r", 1));  // the handle that made it may still write
        ASSERT_TRUE(w->close());
    }
    EXPECT_TRUE(attributes(t.path() / L"ro.txt") & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(fsx::has_read_only_mark(t.path() / L"ro.txt"));
    EXPECT_EQ(fsx::lstat_info(t.path() / L"ro.txt")->mode, 0444u);
    EXPECT_EQ(read_all(t.path() / L"ro.txt"), "r");

    ASSERT_TRUE(fsx::remove_read_only_mark(t.path() / L"ro.txt"));
    EXPECT_FALSE(fsx::has_read_only_mark(t.path() / L"ro.txt"));
    EXPECT_EQ(fsx::lstat_info(t.path() / L"ro.txt")->mode, 0666u);

    // Back on through a handle's mode, and a read-only file is still replaced and removed
    // as the folder allows, with the mark given back when that fails.
    {
        auto w = fsx::WriteFile::create_or_truncate(f);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->set_mode(0444));
        ASSERT_TRUE(w->close());
    }
    EXPECT_TRUE(fsx::has_read_only_mark(f));
    ASSERT_TRUE(fsx::atomic_write_file(f, "new", {.mode = 0444}));
    EXPECT_EQ(read_all(f), "new");
    EXPECT_TRUE(fsx::has_read_only_mark(f));
    EXPECT_TRUE(fsx::remove_file(f));
    EXPECT_FALSE(fsx::lstat_info(f));
    // A missing file has no mark and its removal is "not found".
    auto gone = fsx::remove_read_only_mark(f);
    ASSERT_FALSE(gone);
    EXPECT_TRUE(fsx::is_not_found(gone.error()));
}

TEST(WinAttributes, StatusTellsKindsSizesTimesAndIdentity) {
    WinTempDir t;
    write_new(t.path() / L"a", "12345");
    ASSERT_TRUE(fsx::make_dir(t.path() / L"d"));
    auto a = fsx::lstat_info(t.path() / L"a");
    auto d = fsx::lstat_info(t.path() / L"d");
    ASSERT_TRUE(a && d);
    EXPECT_EQ(a->type, fsx::FileType::Regular);
    EXPECT_EQ(a->size, 5u);
    EXPECT_EQ(d->type, fsx::FileType::Directory);
    EXPECT_NE(a->id, d->id);
    EXPECT_EQ(fsx::stat_info(t.path() / L"a")->id, a->id);
    {
        auto w = fsx::WriteFile::create_or_truncate(t.path() / L"a");
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->set_times(1'600'000'000'000'000'000LL, 1'500'000'000'123'456'700LL));
        ASSERT_TRUE(w->close());
    }
    EXPECT_EQ(fsx::lstat_info(t.path() / L"a")->mtime_ns, 1'500'000'000'123'456'700LL);
    EXPECT_EQ(fsx::lstat_info(t.path() / L"a")->size, 0u);
    // Errors keep their kinds.
    auto missing = fsx::lstat_info(t.path() / L"none" / L"x");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(fsx::is_not_found(missing.error()));
    auto taken = fsx::make_dir(t.path() / L"d");
    ASSERT_FALSE(taken);
    EXPECT_TRUE(fsx::is_already_exists(taken.error()));
    EXPECT_NE(taken.error().text.find("(os error 183)"), std::string::npos) << taken.error().text;
    auto folder = fsx::read_whole_file(t.path() / L"d", 100);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().os_code, EISDIR);
}

TEST(WinWatcher, SeesAFileMadeRenamedAndRemoved) {
    WinTempDir t;
    std::mutex m;
    std::vector<fs::path> seen;
    auto watcher = fsx::make_dir_watcher([&](const fsx::WatchEvent& e) {
        std::lock_guard lock(m);
        for (const auto& p : e.paths) seen.push_back(p);
    });
    ASSERT_TRUE(watcher) << watcher.error().text;
    ASSERT_TRUE((*watcher)->watch(t.path()));
    auto saw = [&](const fs::path& p) {
        return poll_until([&] {
            std::lock_guard lock(m);
            return std::find(seen.begin(), seen.end(), p) != seen.end();
        });
    };
    write_new(t.path() / L"new.txt", "x");
    EXPECT_TRUE(saw(t.path() / L"new.txt"));
    ASSERT_TRUE(fsx::rename_noreplace(t.path() / L"new.txt", t.path() / L"renamed.txt"));
    EXPECT_TRUE(saw(t.path() / L"renamed.txt"));
    ASSERT_TRUE(fsx::remove_file(t.path() / L"renamed.txt"));
    (*watcher)->unwatch(t.path());
    // A missing folder is refused at once, with the system's error.
    auto refused = (*watcher)->watch(t.path() / L"missing");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(fsx::is_not_found(refused.error()));
}

TEST(WinLongPaths, A300CharacterPathIsWrittenListedRenamedAndRemoved) {
    WinTempDir t;
    // Folders of 100 characters each, until the file's path is past 300 characters.
    fs::path dir = t.path();
    while (dir.native().size() < 300) dir /= std::wstring(100, L'd');
    const fs::path file = dir / L"file.txt";
    ASSERT_GT(file.native().size(), 300u);
    const auto wide = tf::platform::win::long_path(file);
    ASSERT_TRUE(wide);
    EXPECT_TRUE(wide->starts_with(L"\\\\?\\")) << *wide;

    ASSERT_TRUE(fsx::make_dirs(dir));
    write_new(file, "long");
    EXPECT_EQ(read_all(file), "long");
    ASSERT_TRUE(fsx::atomic_write_file(file, "longer"));
    EXPECT_EQ(read_all(file), "longer");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"file.txt"});

    std::vector<std::string> listed;
    ASSERT_TRUE(fsx::read_dir_entries(dir, [&](const fsx::DirEntryInfo& e) {
        listed.push_back(std::string(e.name));
        EXPECT_EQ(e.size, 6u);
    }));
    EXPECT_EQ(listed, std::vector<std::string>{"file.txt"});

    std::vector<std::string> walked;
    fsx::WalkVisitor v;
    v.entry = [&](const fsx::WalkEntry& e) {
        if (e.kind != fsx::WalkKind::File) return;
        walked.push_back(std::string(e.name));
        // Names below the root are joined by "/", as archive member names need.
        EXPECT_EQ(std::string(e.rel).find('\\'), std::string::npos) << e.rel;
        EXPECT_TRUE(std::string(e.rel).ends_with("/file.txt")) << e.rel;
        EXPECT_EQ(read_all(fs::path(tf::platform::win::to_wide(e.path))), "longer");
    };
    v.error = [&](std::string_view p, const tf::Error& e) { ADD_FAILURE() << p << ": " << e.text; };
    EXPECT_EQ(fsx::walk_dir(t.path(), {.with_status = true}, v), fsx::WalkEnd::Finished);
    EXPECT_EQ(walked, std::vector<std::string>{"file.txt"});

    ASSERT_TRUE(fsx::rename_noreplace(file, dir / L"renamed.txt"));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"renamed.txt"});
    ASSERT_TRUE(fsx::remove_file(dir / L"renamed.txt"));
    EXPECT_TRUE(names_in(dir).empty());
    write_new(file, "again");
    ASSERT_TRUE(fsx::remove_tree_no_follow(t.path() / std::wstring(100, L'd')));
    EXPECT_TRUE(names_in(t.path()).empty());
}

namespace {

constexpr const char* kChildDirVar = "TF_PUBLISH_CHILD_DIR";

}  // namespace

// Run by the test below as a child process: publishes nothing, writes into an unnamed
// file until it is killed. Disabled, so that only that run starts it.
TEST(WinPublishChild, DISABLED_WritesUntilKilled) {
    const char* dir = std::getenv(kChildDirVar);
    ASSERT_NE(dir, nullptr);
    const fs::path folder(tf::platform::win::to_wide(dir));
    auto d = fsx::DirHandle::open(folder);
    ASSERT_TRUE(d);
    auto f = d->create_unnamed(0644);
    ASSERT_TRUE(f);
    const std::string block(64 * 1024, 'k');
    ASSERT_TRUE(f->write_all(block.data(), block.size()));
    ASSERT_TRUE(f->datasync());
    write_new(folder / L"child-wrote", "");
    for (;;) {
        ASSERT_TRUE(f->write_all(block.data(), block.size()));
        std::this_thread::sleep_for(1ms);
    }
}

TEST(WinPublish, AKilledWriterLeavesNothing) {
    WinTempDir t;
    wchar_t self[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    ASSERT_GT(n, 0u);
    ASSERT_TRUE(::SetEnvironmentVariableW(tf::platform::win::to_wide(kChildDirVar).c_str(), t.path().c_str()));
    std::wstring cmd = L"\"" + std::wstring(self, n) +
                       L"\" --gtest_also_run_disabled_tests --gtest_filter=WinPublishChild.DISABLED_WritesUntilKilled";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(
        ::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
    ::SetEnvironmentVariableW(tf::platform::win::to_wide(kChildDirVar).c_str(), nullptr);
    const bool wrote = poll_until([&] {
        return fsx::lstat_info(t.path() / L"child-wrote").has_value() ||
               ::WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
    });
    // While it writes, its file has a hidden temporary name at most, never a final one.
    for (const auto& name : names_in(t.path()))
        if (name != "child-wrote") {
            EXPECT_TRUE(name.starts_with(".tarnwickfiler-tmp-")) << name;
            EXPECT_TRUE(attributes(t.path() / tf::platform::win::to_wide(name)) & FILE_ATTRIBUTE_HIDDEN);
        }
    ::TerminateProcess(pi.hProcess, 9);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    ASSERT_TRUE(wrote);
    EXPECT_TRUE(fsx::lstat_info(t.path() / L"child-wrote").has_value()) << "the child ended before writing";
    // The system closed the killed process's handle: its file went with it.
    EXPECT_TRUE(poll_until([&] { return names_in(t.path()) == std::vector<std::string>{"child-wrote"}; }));
    EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"child-wrote"});
}

TEST(WinPublish, NeverTakesAnExistingNameAndADroppedFileGoes) {
    WinTempDir t;
    write_new(t.path() / L"taken", "old");
    auto d = fsx::DirHandle::open(t.path());
    ASSERT_TRUE(d) << d.error().text;
    {
        auto f = d->create_unnamed(0644);
        ASSERT_TRUE(f) << f.error().text;
        ASSERT_TRUE(f->write_all("new", 3));
        auto refused = d->link_unnamed(*f, "taken");
        ASSERT_FALSE(refused);
        EXPECT_TRUE(fsx::is_already_exists(refused.error())) << refused.error().text;
        EXPECT_EQ(read_all(t.path() / L"taken"), "old");
        // Refused, it is still unnamed: closing it removes it.
        ASSERT_TRUE(f->close());
    }
    EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"taken"});
    {
        auto f = d->create_unnamed(0644);
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->write_all("fresh", 5));
        ASSERT_TRUE(d->link_unnamed(*f, "fresh"));
        ASSERT_TRUE(f->close());
    }
    EXPECT_EQ(read_all(t.path() / L"fresh"), "fresh");
    EXPECT_FALSE(attributes(t.path() / L"fresh") & FILE_ATTRIBUTE_HIDDEN);
    {
        auto f = d->create_unnamed(0644);
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->write_all("dropped", 7));
    }
    EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"fresh", "taken"}));
    // A file made without write permission is published read-only, and dropped it goes as well.
    {
        auto f = d->create_unnamed(0444);
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->write_all("ro", 2));
        ASSERT_TRUE(d->link_unnamed(*f, "ro"));
        ASSERT_TRUE(f->close());
        auto g = d->create_unnamed(0444);
        ASSERT_TRUE(g);
        ASSERT_TRUE(g->write_all("gone", 4));
    }
    EXPECT_TRUE(fsx::has_read_only_mark(t.path() / L"ro"));
    EXPECT_EQ(read_all(t.path() / L"ro"), "ro");
    EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"fresh", "ro", "taken"}));
}

class WinDestTree : public ::testing::TestWithParam<bool> {};

// With files that go when closed, and with named temporaries where they are turned off.
TEST_P(WinDestTree, FilesAppearWholeUnderTheirNamesAndADroppedOneLeavesNothing) {
    struct Fallbacks {
        explicit Fallbacks(bool named) { fsx::force_fs_fallbacks({.no_unnamed_files = named}); }
        ~Fallbacks() { fsx::force_fs_fallbacks({}); }
    } fallbacks(GetParam());
    WinTempDir t;
    fsx::DestTree tree(t.path() / L"out");
    ASSERT_TRUE(tree.make_root());
    const std::vector<std::string> folder{"a", "b"};
    ASSERT_TRUE(tree.make_dirs(folder));
    const std::vector<std::string> file{"a", "b", "f.txt"};
    {
        auto p = tree.create_file(file);
        ASSERT_TRUE(p) << p.error().text;
        ASSERT_TRUE(p->write_all("hello world", 11));
        ASSERT_TRUE(p->write_at(0, "J", 1));  // leaves the position where it was
        ASSERT_TRUE(p->write_all("!", 1));
        EXPECT_FALSE(tree.exists(file));
        ASSERT_TRUE(p->set_times(std::nullopt, 1'400'000'000'000'000'000LL));
        ASSERT_TRUE(p->commit());
    }
    const fs::path f = t.path() / L"out" / L"a" / L"b" / L"f.txt";
    EXPECT_EQ(read_all(f), "Jello world!");
    EXPECT_EQ(fsx::lstat_info(f)->mtime_ns, 1'400'000'000'000'000'000LL);
    EXPECT_FALSE(attributes(f) & FILE_ATTRIBUTE_HIDDEN);
    {
        // A taken name is replaced once the new file is whole.
        auto p = tree.create_file(file);
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->write_all("second", 6));
        ASSERT_TRUE(p->truncate(3));
        ASSERT_TRUE(p->write_all("ond", 3));
        EXPECT_EQ(read_all(f), "Jello world!");
        ASSERT_TRUE(p->commit());
    }
    EXPECT_EQ(read_all(f), "second");
    {
        auto p = tree.create_file(file);
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->write_all("dropped", 7));
    }
    EXPECT_EQ(names_in(f.parent_path()), std::vector<std::string>{"f.txt"});
    EXPECT_EQ(read_all(f), "second");
    // A folder at the name is refused at once and stays; names that would leave their
    // folder are refused.
    auto onto_folder = tree.create_file(std::vector<std::string>{"a", "b"});
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.error().os_code, EISDIR);
    for (const char* bad : {"..", "x\\y", "c:z", "x/y"}) {
        auto refused = tree.create_file(std::vector<std::string>{"a", bad});
        EXPECT_FALSE(refused) << bad;
    }
    EXPECT_EQ(names_in(t.path() / L"out" / L"a"), std::vector<std::string>{"b"});
}

INSTANTIATE_TEST_SUITE_P(Temporaries, WinDestTree, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "GoneWhenClosed"; });

TEST(WinPrivateTemp, FolderIsThisUsersAndFilesReplaceWhole) {
    auto sub = fsx::private_temp_subfolder("tf-win-test");
    ASSERT_TRUE(sub) << sub.error().text;
    EXPECT_EQ(fsx::lstat_info(*sub)->type, fsx::FileType::Directory);
    ASSERT_TRUE(fsx::write_temp_file(*sub, "a.txt", "one"));
    ASSERT_TRUE(fsx::write_temp_file(*sub, "a.txt", "two"));
    EXPECT_EQ(read_all(*sub / L"a.txt"), "two");
    auto failed = fsx::write_temp_file_streamed(*sub, "a.txt", [](const fsx::TempWrite& write) -> tf::Result<void> {
        if (auto w = write("partial", 7); !w) return w;
        return std::unexpected(tf::Error{"stopped", std::nullopt});
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "stopped");
    EXPECT_EQ(read_all(*sub / L"a.txt"), "two");
    ASSERT_TRUE(fsx::append_to_file(*sub, "a.txt", "+3"));
    EXPECT_EQ(read_all(*sub / L"a.txt"), "two+3");
    EXPECT_EQ(names_in(*sub), std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(fsx::write_temp_file(*sub, "..", "x"));
    EXPECT_FALSE(fsx::write_temp_file(*sub, "b:stream", "x"));
    EXPECT_TRUE(fsx::remove_tree_no_follow(*sub));
}

// The private folder, a folder of it and the files written there (a copy replaced whole, a
// trace appended to) are this user's alone: an access list of the user's entry only, the
// folders' protected from what the temporary folder above hands down. Windows only: Wine's
// SetSecurityInfo answers ERROR_SUCCESS for the folder's access list of the user alone, and
// GetNamedSecurityInfoW then answers one made from the Unix mode bits,
// D:(A;OICI;FA;;;SY)(A;OICI;FA;;;<user>)(A;OICI;0x1200a9;;;WD) (Local System and Everyone
// beside the user, SE_DACL_PROTECTED not set), for the files the same without inheritance.
TEST(WinPrivateTemp, WindowsOnly_TheFolderAndWhatIsWrittenThereAreThisUsersAlone) {
    auto base = fsx::private_temp_folder();
    ASSERT_TRUE(base) << base.error().text;
    auto sub = fsx::private_temp_subfolder("tf-win-private");
    ASSERT_TRUE(sub) << sub.error().text;
    ASSERT_TRUE(fsx::write_temp_file(*sub, "copy.txt", "one"));
    ASSERT_TRUE(fsx::append_to_file(*sub, "trace.txt", "two"));
    for (const fs::path& p : {*base, *sub, *sub / L"copy.txt", *sub / L"trace.txt"})
        EXPECT_TRUE(tf::test::private_to_user(p)) << tf::path_utf8(p);
    EXPECT_TRUE(fsx::remove_tree_no_follow(*sub));
}

// Windows only: under Wine CreateSymbolicLinkW answers success and makes no link.
TEST(WinLinks, WindowsOnly_ALinkIsListedReadAndRemovedItself) {
    WinTempDir t;
    write_new(t.path() / L"target.txt", "T");
    ASSERT_TRUE(fsx::make_dir(t.path() / L"dir"));
    auto made = fsx::make_symlink("target.txt", t.path() / L"link");
    ASSERT_TRUE(made) << made.error().text;
    ASSERT_TRUE(fsx::make_symlink("dir", t.path() / L"dirlink"));
    EXPECT_EQ(fsx::lstat_info(t.path() / L"link")->type, fsx::FileType::Symlink);
    EXPECT_EQ(fsx::stat_info(t.path() / L"link")->type, fsx::FileType::Regular);
    EXPECT_EQ(fsx::lstat_info(t.path() / L"dirlink")->type, fsx::FileType::Symlink);
    EXPECT_EQ(*fsx::read_link(t.path() / L"link"), "target.txt");
    EXPECT_FALSE(fsx::ReadFile::open(t.path() / L"link", false));
    EXPECT_EQ(read_all(t.path() / L"link"), "T");
    std::vector<std::string> links;
    ASSERT_TRUE(fsx::read_dir_entries(t.path(), [&](const fsx::DirEntryInfo& e) {
        if (e.kind == fsx::DirEntryKind::Symlink) links.push_back(std::string(e.name));
    }));
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, (std::vector<std::string>{"dirlink", "link"}));
    write_new(t.path() / L"dir" / L"kept", "K");
    ASSERT_TRUE(fsx::remove_tree_no_follow(t.path() / L"dirlink"));
    ASSERT_TRUE(fsx::remove_file(t.path() / L"link"));
    EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"dir", "target.txt"}));
    EXPECT_EQ(read_all(t.path() / L"dir" / L"kept"), "K");
}

TEST(WinListing, AFileIsNoFolderAndAMissingOneIsNotFound) {
    WinTempDir t;
    write_new(t.path() / L"file", "F");
    auto on_file = fsx::read_dir_entries(t.path() / L"file", [](const fsx::DirEntryInfo&) {});
    ASSERT_FALSE(on_file);
    EXPECT_EQ(on_file.error().os_code, ENOTDIR);
    auto missing = fsx::read_dir_entries(t.path() / L"none", [](const fsx::DirEntryInfo&) {});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(fsx::is_not_found(missing.error()));
    ASSERT_TRUE(fsx::make_dir(t.path() / L"empty"));
    int n = 0;
    ASSERT_TRUE(fsx::read_dir_entries(t.path() / L"empty", [&](const fsx::DirEntryInfo&) { ++n; }));
    EXPECT_EQ(n, 0);
}

TEST(WinWalk, EntersFoldersDepthFirstReportsFailuresAndStopsOnCancel) {
    WinTempDir t;
    ASSERT_TRUE(fsx::make_dirs(t.path() / L"a" / L"b" / L"bad"));
    write_new(t.path() / L"a" / L"b" / L"bad" / L"hidden", "x");
    write_new(t.path() / L"a" / L"f", "12345");
    struct FaultGuard {
        explicit FaultGuard(fsx::DirListingFaults f) { fsx::set_dir_listing_faults(std::move(f)); }
        ~FaultGuard() { fsx::set_dir_listing_faults(std::nullopt); }
    };
    std::vector<std::string> events;
    std::vector<std::pair<std::string, int>> errors;
    fsx::WalkVisitor v;
    v.entry = [&](const fsx::WalkEntry& e) {
        events.push_back("E " + std::string(e.rel) +
                         (e.kind == fsx::WalkKind::File ? " " + std::to_string(e.size) : ""));
    };
    v.leave = [&](const fsx::WalkEntry& e) { events.push_back("L " + std::string(e.rel)); };
    v.error = [&](std::string_view p, const tf::Error& e) {
        errors.emplace_back(std::string(p.substr(p.rfind('/') + 1)), e.os_code.value_or(0));
    };
    {
        // A folder that cannot be opened is reported, left at once, and the walk goes on.
        FaultGuard guard(fsx::DirListingFaults{.open = [](const fs::path& p) -> std::optional<int> {
            if (p.filename() == L"bad") return EACCES;
            return std::nullopt;
        }});
        EXPECT_EQ(fsx::walk_dir(t.path() / L"a" / L"b", {.with_status = true}, v), fsx::WalkEnd::Finished);
        EXPECT_EQ(events, (std::vector<std::string>{"E ", "E bad", "L bad", "L "}));
        EXPECT_EQ(errors, (std::vector<std::pair<std::string, int>>{{"bad", EACCES}}));
    }
    // A folder with something in it is not removed as an empty one.
    EXPECT_FALSE(fsx::remove_dir(t.path() / L"a" / L"b" / L"bad"));
    ASSERT_TRUE(fsx::remove_tree_no_follow(t.path() / L"a" / L"b" / L"bad"));
    write_new(t.path() / L"a" / L"b" / L"g", "123");
    events.clear();
    errors.clear();
    EXPECT_EQ(fsx::walk_dir(t.path(), {.with_status = true}, v), fsx::WalkEnd::Finished);
    // Depth first, each folder left after its last entry ("a" holds "b" and "f" in the
    // order of its own listing).
    const std::vector<std::string> b_first{"E ", "E a", "E a/b", "E a/b/g 3", "L a/b", "E a/f 5", "L a", "L "};
    const std::vector<std::string> f_first{"E ", "E a", "E a/f 5", "E a/b", "E a/b/g 3", "L a/b", "L a", "L "};
    EXPECT_TRUE(events == b_first || events == f_first) << ::testing::PrintToString(events);
    EXPECT_TRUE(errors.empty());

    std::atomic<bool> cancel{false};
    events.clear();
    v.entry = [&](const fsx::WalkEntry& e) {
        events.push_back("E " + std::string(e.rel));
        if (e.rel == "b") cancel = true;
    };
    EXPECT_EQ(fsx::walk_dir(t.path() / L"a", {.cancel = &cancel}, v), fsx::WalkEnd::Cancelled);
    EXPECT_EQ(events.back(), "L ");
    EXPECT_EQ(std::count(events.begin(), events.end(), "E b/g"), 0);
}

namespace win = tf::platform::win;

namespace {

std::wstring current_folder() {
    wchar_t buf[MAX_PATH + 1] = {};
    const DWORD n = ::GetCurrentDirectoryW(MAX_PATH + 1, buf);
    return std::wstring(buf, n);
}

}  // namespace

TEST(WinExactNames, TheLongFormKeepsEveryNameAsWritten) {
    struct Case {
        const wchar_t* path;
        const wchar_t* form;
    };
    const Case cases[] = {
        {L"C:\\data\\report ", L"\\\\?\\C:\\data\\report "},
        {L"C:\\data\\report.", L"\\\\?\\C:\\data\\report."},
        {L"C:\\data\\nul.txt", L"\\\\?\\C:\\data\\nul.txt"},
        {L"C:\\data\\CON", L"\\\\?\\C:\\data\\CON"},
        {L"C:/data/./x/../trail. /y", L"\\\\?\\C:\\data\\trail. \\y"},
        {L"C:\\data\\sub\\", L"\\\\?\\C:\\data\\sub\\"},
        {L"C:\\", L"\\\\?\\C:\\"},
        {L"C:\\..\\x", L"\\\\?\\C:\\x"},
        {L"\\\\server\\share\\dir\\file ", L"\\\\?\\UNC\\server\\share\\dir\\file "},
        {L"//server/share", L"\\\\?\\UNC\\server\\share\\"},
        {L"\\\\?\\C:\\kept as it is. ", L"\\\\?\\C:\\kept as it is. "},
        {L"\\\\.\\pipe\\name", L"\\\\.\\pipe\\name"},
    };
    for (const Case& c : cases) {
        const auto form = win::long_path(std::wstring_view(c.path));
        ASSERT_TRUE(form) << win::to_utf8(c.path);
        EXPECT_EQ(*form, c.form) << win::to_utf8(c.path);
    }
    // A relative path starts at the current folder, its names kept too.
    const std::wstring here = current_folder();
    ASSERT_FALSE(here.empty());
    const std::wstring base = here.back() == L'\\' ? here : here + L"\\";
    EXPECT_EQ(win::long_path(std::wstring_view(L"nul.txt")), L"\\\\?\\" + base + L"nul.txt");
    EXPECT_EQ(win::long_path(std::wstring_view(L"a\\report ")), L"\\\\?\\" + base + L"a\\report ");
    EXPECT_EQ(win::long_path(std::wstring_view(here.substr(0, 2) + L"x ")), L"\\\\?\\" + base + L"x ");
    EXPECT_EQ(win::long_path(std::wstring_view(L"\\top.")), L"\\\\?\\" + here.substr(0, 3) + L"top.");
    EXPECT_FALSE(win::long_path(std::wstring_view(L"a\0b", 3)));
}

// "report" and "report " in one folder: each operation reaches the item named, never the
// other one; "nul.txt" is a file of the folder, not the device.
TEST(WinExactNames, ATrailingSpaceADotAndADeviceNameReachTheirOwnItems) {
    WinTempDir t;
    const fs::path plain = t.path() / L"report";
    const fs::path spaced = t.path() / L"report ";
    write_new(plain, "plain");
    write_new(spaced, "spaced");
    EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"report", "report "}));
    EXPECT_EQ(read_all(plain), "plain");
    EXPECT_EQ(read_all(spaced), "spaced");
    EXPECT_EQ(fsx::lstat_info(spaced)->size, 6u);

    ASSERT_TRUE(fsx::rename_noreplace(spaced, t.path() / L"renamed "));
    EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"renamed ", "report"}));
    EXPECT_EQ(read_all(t.path() / L"renamed "), "spaced");
    ASSERT_TRUE(fsx::rename_noreplace(t.path() / L"renamed ", spaced));
    ASSERT_TRUE(fsx::remove_file(spaced));
    EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"report"});
    EXPECT_EQ(read_all(plain), "plain");

    {
        auto made = fsx::WriteFile::create_new_user_file(t.path() / L"nul.txt");
        ASSERT_TRUE(made) << made.error().text;
        ASSERT_TRUE(made->write_all("n", 1));
        ASSERT_TRUE(made->close());
    }
    EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"nul.txt", "report"}));
    EXPECT_EQ(read_all(t.path() / L"nul.txt"), "n");
    EXPECT_EQ(fsx::lstat_info(t.path() / L"nul.txt")->type, fsx::FileType::Regular);

    // A folder whose name ends in a dot, with something in it, is made, listed and removed
    // whole.
    ASSERT_TRUE(fsx::make_dir(t.path() / L"dir."));
    write_new(t.path() / L"dir." / L"in ", "x");
    EXPECT_EQ(names_in(t.path() / L"dir."), std::vector<std::string>{"in "});
    ASSERT_TRUE(fsx::remove_tree_no_follow(t.path() / L"dir."));
    ASSERT_TRUE(fsx::remove_file(t.path() / L"nul.txt"));
    EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"report"});
}

// The Hidden (2) and System (4) attributes come with each entry of a listing.
TEST(WinAttributes, HiddenAndSystemMarksComeWithTheListing) {
    WinTempDir t;
    const std::map<std::wstring, DWORD> items = {
        {L"desktop.ini", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {L"Thumbs.db", FILE_ATTRIBUTE_HIDDEN},
        {L"pagefile.sys", FILE_ATTRIBUTE_SYSTEM},
        {L"plain.txt", FILE_ATTRIBUTE_ARCHIVE},
        {L"ro.txt", FILE_ATTRIBUTE_READONLY},
    };
    for (const auto& [name, attrs] : items) {
        write_new(t.path() / name, "x");
        ASSERT_TRUE(::SetFileAttributesW(win::long_path(t.path() / name)->c_str(), attrs));
    }
    ASSERT_TRUE(fsx::make_dir(t.path() / L"$Recycle.Bin"));
    ASSERT_TRUE(::SetFileAttributesW(win::long_path(t.path() / L"$Recycle.Bin")->c_str(),
                                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    std::map<std::string, bool> marks;
    ASSERT_TRUE(fsx::read_dir_entries(t.path(),
                                      [&](const fsx::DirEntryInfo& e) { marks[std::string(e.name)] = e.hidden_mark; }));
    const std::map<std::string, bool> expected = {{"$Recycle.Bin", true}, {"Thumbs.db", true},  {"desktop.ini", true},
                                                  {"pagefile.sys", true}, {"plain.txt", false}, {"ro.txt", false}};
    EXPECT_EQ(marks, expected);
    ASSERT_TRUE(::SetFileAttributesW(win::long_path(t.path() / L"ro.txt")->c_str(), FILE_ATTRIBUTE_NORMAL));
}

// Windows refuses to remove a folder with the read-only attribute (which it sets on the
// folders it customises); a permanent delete and the emptied folders of a move remove it
// all the same. Wine keeps no read-only attribute on a folder: SetFileAttributesW answers
// success, GetFileAttributesW then answers FILE_ATTRIBUTE_DIRECTORY alone, and
// RemoveDirectoryW removes it.
TEST(WinAttributes, WindowsOnly_ReadOnlyFoldersAreRemovedByADeleteAndAMovesCleanUp) {
    WinTempDir t;
    ASSERT_TRUE(fsx::make_dirs(t.path() / L"tree" / L"custom"));
    write_new(t.path() / L"tree" / L"custom" / L"desktop.ini", "x");
    ASSERT_TRUE(fsx::make_dir(t.path() / L"empty"));
    for (const fs::path& p : {t.path() / L"tree" / L"custom", t.path() / L"empty"})
        ASSERT_TRUE(::SetFileAttributesW(win::long_path(p)->c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::GetFileAttributesW(win::long_path(t.path() / L"empty")->c_str()) & FILE_ATTRIBUTE_READONLY);
    auto removed = fsx::remove_dir(t.path() / L"empty");
    EXPECT_TRUE(removed) << removed.error().text;
    auto deleted = fsx::remove_tree_no_follow(t.path() / L"tree");
    EXPECT_TRUE(deleted) << deleted.error().text;
    EXPECT_TRUE(names_in(t.path()).empty());
}

// A read-only folder that holds something stays, with its mark given back.
TEST(WinAttributes, AFolderThatCannotGoKeepsItsReadOnlyMark) {
    WinTempDir t;
    ASSERT_TRUE(fsx::make_dir(t.path() / L"full"));
    write_new(t.path() / L"full" / L"f", "x");
    const std::wstring w = *win::long_path(t.path() / L"full");
    ASSERT_TRUE(::SetFileAttributesW(w.c_str(), FILE_ATTRIBUTE_READONLY));
    const DWORD before = ::GetFileAttributesW(w.c_str());
    EXPECT_FALSE(fsx::remove_dir(t.path() / L"full"));
    EXPECT_EQ(::GetFileAttributesW(w.c_str()), before);
    ::SetFileAttributesW(w.c_str(), FILE_ATTRIBUTE_NORMAL);
}

namespace {

std::map<std::string, std::uint64_t> walked_sizes(const fs::path& root) {
    std::map<std::string, std::uint64_t> out;
    fsx::WalkVisitor v;
    v.entry = [&](const fsx::WalkEntry& e) {
        if (e.depth > 0) out[std::string(e.rel)] = e.kind == fsx::WalkKind::File ? e.size : 0;
    };
    EXPECT_EQ(fsx::walk_dir(root, {.with_status = true}, v), fsx::WalkEnd::Finished);
    return out;
}

}  // namespace

// Sizes and times of a walk with status come from the folder's record and match the items'.
TEST(WinWalk, StatusComesFromTheFoldersRecord) {
    WinTempDir t;
    ASSERT_TRUE(fsx::make_dirs(t.path() / L"a" / L"b"));
    write_new(t.path() / L"a" / L"f ", "12345");
    write_new(t.path() / L"a" / L"b" / L"nul.txt", "123");
    std::map<std::string, std::int64_t> times;
    fsx::WalkVisitor v;
    v.entry = [&](const fsx::WalkEntry& e) {
        EXPECT_TRUE(e.status_known);
        if (e.kind == fsx::WalkKind::File) times[std::string(e.rel)] = e.mtime_seconds;
    };
    EXPECT_EQ(fsx::walk_dir(t.path(), {.with_status = true}, v), fsx::WalkEnd::Finished);
    EXPECT_EQ(walked_sizes(t.path()),
              (std::map<std::string, std::uint64_t>{{"a", 0}, {"a/b", 0}, {"a/b/nul.txt", 3}, {"a/f ", 5}}));
    EXPECT_EQ(times["a/f "], fsx::lstat_info(t.path() / L"a" / L"f ")->mtime_ns / 1'000'000'000);
}

// A file waiting for its deletion (its disposition set while a handle is open) is still
// listed, and Windows refuses every open of it (ERROR_ACCESS_DENIED): it still counts,
// with the size its record gives. Wine opens such a file as any other, so the walk that
// opened every entry counted it there too.
TEST(WinWalk, WindowsOnly_AnEntryThatCannotBeOpenedStillCounts) {
    WinTempDir t;
    const std::wstring w = *win::long_path(t.path() / L"pending.bin");
    HANDLE h = ::CreateFileW(w.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(h, "1234567", 7, &written, nullptr));
    FILE_DISPOSITION_INFO gone{TRUE};
    ASSERT_TRUE(::SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone));
    HANDLE other =
        ::CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "the system opened a file waiting for its deletion";
    if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
    EXPECT_EQ(walked_sizes(t.path()), (std::map<std::string, std::uint64_t>{{"pending.bin", 7}}));
    ::CloseHandle(h);
}
