// Zip creation: the plan, the entries the worker writes, the failures that leave the job
// going, the cancel path; every archive read back with our reader and with the tools
// people check archives with.
#include "archive/zip_create_job.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "archive/dos_time.h"
#include "archive/zip_reader.h"
#include "archive/zip_writer.h"
#include "archive_jobs_support.h"
#include "platform/dest_tree.h"
#include "support/archive_make.h"
#include "support/files.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::JobMessages;
using test::read_file;
using test::run_in;
using test::write_file;

// One entry as the program's own reader gives it, copied into plain values so that tests can
// compare it after the archive is closed.
struct ReadBack {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t mode = 0;  // upper 16 bits of the external attributes
    // Lower 16 bits of the external attributes, where 0x10 is the DOS directory bit.
    std::uint32_t dos_attributes = 0;
    // May be empty, so a test asserts that it holds a value before it reads it.
    std::optional<std::int64_t> time;
    std::string data;
};

// Opens the archive with the program's reader and returns its entries in the order the reader
// numbers them. A failure is recorded without ending the test, and whatever was gathered so far is
// returned, possibly nothing. A caller that indexes the result therefore has to check its size
// first.
std::vector<ReadBack> read_back(const fs::path& zip) {
    std::vector<ReadBack> out;
    auto file = platform::PositionalFile::open(zip);
    EXPECT_TRUE(file) << zip;
    if (!file) return out;
    auto archive = ZipArchive::open(std::move(*file));
    // The error text is taken only on failure, since a result that holds a value has no error to
    // read.
    EXPECT_TRUE(archive) << (archive ? "" : archive.error().text);
    if (!archive) return out;
    for (std::size_t i = 0; i < archive->count(); ++i) {
        // The 32-bit external attributes are split in two: 0x81a40000 gives mode 0x81a4, a regular
        // file with permissions 0644, and DOS attributes 0.
        const ZipMember& m = archive->member(i);
        ReadBack r{
            m.name, m.method, m.external_attributes >> 16, m.external_attributes & 0xffff, dos_to_unix_seconds(m.dos),
            {}};
        auto reader = archive->open_member(i);
        EXPECT_TRUE(reader) << m.name;
        if (reader) {
            // Reads in pieces of up to 4096 bytes until a read gives 0, the end of the data. A
            // failed read also ends the loop, and the bytes that came before it stay in the
            // result.
            char buf[4096];
            for (;;) {
                auto n = reader->read(buf, sizeof buf);
                EXPECT_TRUE(n) << m.name << ": " << (n ? "" : n.error().text);
                if (!n || *n == 0) break;
                r.data.append(buf, *n);
            }
        }
        // An entry that could not be opened is still added, with empty data, so the count and the
        // names stay those of the archive.
        out.push_back(std::move(r));
    }
    return out;
}

// Keeps the archive's order, so a test can check the order of entries as well as their names;
// tests that do not care about it sort the result.
std::vector<std::string> names_of(const std::vector<ReadBack>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

// The independent checks: unzip, 7zz, bsdtar and python's zipfile all read the archive.
void check_with_tools(const fs::path& zip) {
    // The tools run in the archive's own folder but are given its path as the test passed it.
    const fs::path dir = zip.parent_path();
    // The -t of unzip unpacks each member in memory and checks its CRC without writing files.
    EXPECT_TRUE(run_in(dir, {"unzip", "-tqq", zip.string()})) << zip;
    EXPECT_TRUE(run_in(dir, {"7zz", "t", "-bd", "-bso0", "-bsp0", zip.string()})) << zip;
    EXPECT_TRUE(run_in(dir, {"bsdtar", "-tf", zip.string()})) << zip;
    // Beyond testzip, which returns the first damaged member or None, the script fixes the form of
    // the entries: folders are stored (0) and files deflated (8), even empty ones. Modes are
    // 040755 and 0100644, and flag bit 0x800 marks the names as UTF-8. An archive with entries of
    // another form does not pass here.
    EXPECT_TRUE(run_in(dir, {"/usr/bin/python3", "-c",
                             "import sys,zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "bad = z.testzip()\n"
                             "assert bad is None, bad\n"
                             "for i in z.infolist():\n"
                             "    d = i.filename.endswith('/')\n"
                             "    assert i.compress_type == (0 if d else 8), i.filename\n"
                             "    assert i.external_attr >> 16 == (0o40755 if d else 0o100644), i.filename\n"
                             "    assert i.flag_bits & 0x800\n",
                             zip.string()}))
        << zip;
}

// Only the last extension is dropped, so archive.tar.gz gives archive.tar.zip, and the leading dot
// of .profile does not start an extension. Several items, or a root that has no name of its own,
// fall back to archive.zip.
TEST(ZipDefaultName, TheStemOfOneItemOrArchive) {
    const struct {
        std::vector<fs::path> selected;
        std::string name;
    } cases[] = {
        {{"/d/notes.txt"}, "notes.zip"},
        {{"/d/photos"}, "photos.zip"},
        {{"/d/archive.tar.gz"}, "archive.tar.zip"},
        {{"/d/.profile"}, ".profile.zip"},
        {{"/d/a", "/d/b"}, "archive.zip"},
        {{"/"}, "archive.zip"},
        {{"/d/README"}, "README.zip"},
    };
    for (const auto& c : cases) EXPECT_EQ(zip_default_name(c.selected), c.name) << c.selected.front();
}

// Runs the zip worker in an empty temporary folder with English messages, and hands each test the
// job's messages to check beside the archive on disk.
class ZipCreate : public ::testing::Test {
protected:
    // Returns once the job's body is over, with the messages it sent. The optional hook is given
    // the sending end of the job's control channel, which is how a test can cancel in the middle
    // of a job.
    JobMessages create(const std::vector<fs::path>& sources, const fs::path& dest,
                       const std::function<void(tf::Sender<zembops::JobControl>&)>& hook = {}) {
        return test::run_body(
            [&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control, const ArchiveJobHooks& hooks) {
                zip_create_thread(out, control, sources, dest, hooks);
            },
            hook);
    }

    // Error texts are compared word for word in these tests, so the language is fixed for as long
    // as the fixture lives; 1 selects English and 0 French.
    test::LanguageGuard english_{1};
    test::TempDir tmp_;
};

TEST_F(ZipCreate, AFolderAndAFileBecomeEntriesWithTheirMethodsModesAndOneTime) {
    write_file(tmp_ / "docs/a.txt", std::string(5000, 'a'));
    // An empty folder has no file whose path could imply it, so it survives only if it gets an
    // entry of its own.
    fs::create_directories(tmp_ / "docs/sub");
    write_file(tmp_ / "x/y/z.txt", "zzz");
    write_file(tmp_ / "single.txt", "single");
    fs::create_directories(tmp_ / "out");
    // The clock is read on both sides of the job, so that the time stored in the entries can be
    // checked against a window.
    const auto before = std::chrono::system_clock::now();
    const JobMessages m = create({tmp_ / "docs"}, tmp_ / "out/docs.zip");
    const auto after = std::chrono::system_clock::now();
    ASSERT_TRUE(m.started());
    // Folders count as items: docs, docs/a.txt and docs/sub make 3.
    EXPECT_EQ(m.started()->files_total, 3u);
    EXPECT_TRUE(m.errors().empty());
    EXPECT_EQ(m.finished().files_done, 3u);
    EXPECT_EQ(m.finished().error_count, 0u);
    // The job reports progress by items, and the byte total stays 0 in each message.
    for (const auto& p : m.progress()) EXPECT_EQ(p.bytes_total, 0u);

    const auto entries = read_back(tmp_ / "out/docs.zip");
    ASSERT_EQ(entries.size(), 3u);
    // The folder comes before what it holds. Its two children are sorted before the comparison, so
    // the test does not depend on the order in which they were listed.
    EXPECT_EQ(entries[0].name, "docs/");
    std::vector<std::string> rest{entries[1].name, entries[2].name};
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"docs/a.txt", "docs/sub/"}));
    const auto seconds = [](auto t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    for (const auto& e : entries) {
        const bool folder = e.name.ends_with('/');
        EXPECT_EQ(e.method, folder ? 0 : 8) << e.name;
        // 0x41ed is octal 040755, a folder, and 0x81a4 is 0100644, a regular file. These are fixed
        // modes and not those of the sources.
        EXPECT_EQ(e.mode, folder ? 0x41edu : 0x81a4u) << e.name;
        EXPECT_EQ(e.dos_attributes, folder ? 0x10u : 0u) << e.name;
        ASSERT_TRUE(e.time) << e.name;
        // The entries share one time, that of the writing, whatever the age of each source.
        EXPECT_EQ(*e.time, *entries[0].time);
        // The writing minute in UTC (DOS times keep even seconds).
        EXPECT_GE(*e.time, seconds(before) - 2);
        // No slack is given on this side: the time read back may not lie after the end of the job.
        EXPECT_LE(*e.time, seconds(after));
        if (e.name == "docs/a.txt") EXPECT_EQ(e.data, std::string(5000, 'a'));
    }
    check_with_tools(tmp_ / "out/docs.zip");

    const JobMessages two = create({tmp_ / "x", tmp_ / "single.txt"}, tmp_ / "out/two.zip");
    // Four items: x, x/y, x/y/z.txt and single.txt.
    EXPECT_EQ(two.finished().files_done, 4u);
    const auto e2 = read_back(tmp_ / "out/two.zip");
    // The exact order can be checked here because each folder has a single child. The selected
    // items keep the order they were given in, so single.txt comes after the whole of x.
    EXPECT_EQ(names_of(e2), (std::vector<std::string>{"x/", "x/y/", "x/y/z.txt", "single.txt"}));
    EXPECT_EQ(e2[2].data, "zzz");
    check_with_tools(tmp_ / "out/two.zip");
}

// Puts four kinds of source side by side: a pipe, a link to a folder, a link to a file and a path
// that does not exist. Only the link to a file is read through; the other three each give an item
// error and an entry without data.
TEST_F(ZipCreate, UnreadableSourcesLeaveAnEmptyEntryAndTheJobGoesOn) {
    write_file(tmp_ / "t/a.txt", "a");
    // Nobody writes to this pipe, so a plain blocking open for reading would wait forever; the job
    // has to get past it without hanging.
    ASSERT_EQ(::mkfifo((tmp_ / "t/pipe").c_str(), 0600), 0);
    fs::create_directories(tmp_ / "target");
    write_file(tmp_ / "target/inside.txt", "in");
    fs::create_directory_symlink(tmp_ / "target", tmp_ / "t/folder-link");
    write_file(tmp_ / "real.txt", "real content");
    fs::create_symlink(tmp_ / "real.txt", tmp_ / "t/file-link");
    const JobMessages m = create({tmp_ / "t", tmp_ / "vanished.txt"}, tmp_ / "out.zip");
    const auto entries = read_back(tmp_ / "out.zip");
    std::map<std::string, std::string> data;
    for (const auto& e : entries) data[e.name] = e.data;
    // The six are t/, a.txt, pipe, folder-link and file-link inside it, and vanished.txt. An item
    // that fails in this way keeps its place in the archive.
    EXPECT_EQ(entries.size(), 6u);
    EXPECT_EQ(data.at("t/a.txt"), "a");
    EXPECT_EQ(data.at("t/pipe"), "");
    EXPECT_EQ(data.at("t/folder-link"), "");
    EXPECT_EQ(data.at("t/file-link"), "real content");
    EXPECT_EQ(data.at("vanished.txt"), "");
    // A linked folder is not walked, so files outside the chosen tree do not come in through it.
    EXPECT_FALSE(data.contains("t/folder-link/inside.txt"));
    std::vector<fs::path> failed;
    for (const auto& e : m.errors()) failed.push_back(e.path);
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<fs::path>{tmp_ / "t/folder-link", tmp_ / "t/pipe", tmp_ / "vanished.txt"}));
    // Done are t/, t/a.txt and t/file-link; with the three errors that accounts for the six
    // entries.
    EXPECT_EQ(m.finished().files_done, 3u);
    EXPECT_EQ(m.finished().error_count, 3u);
    check_with_tools(tmp_ / "out.zip");
}

// The kernel's own refusal of reads of one file, from the moment `deny` is set: every read
// of the file asks this watcher (a fanotify permission mark), which answers yes until then
// and no afterwards, so a read in the middle of the file fails with EPERM.
class ReadRefusals {
public:
    // If a step fails, the constructor returns without starting the thread. A test must therefore
    // ask watching() before it relies on refusals.
    explicit ReadRefusals(const fs::path& file) {
        // The content class is needed, since a group of the plain notification class cannot hold
        // permission marks.
        fan_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        // The steps run left to right and stop at the first failure. Descriptors not yet opened
        // keep -1, which tells the destructor what there is to close.
        if (fan_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0 ||
            ::fanotify_mark(fan_, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, file.c_str()) != 0)
            return;
        // Started last, because the thread reads fan_ and stop_ without a lock and both must have
        // their final values by then.
        watcher_ = std::thread([this] { answer(); });
    }
    // The order matters: wake the thread, wait for it, then close. Closing first would take the
    // descriptors away from a thread that is still polling them.
    ~ReadRefusals() {
        if (watcher_.joinable()) {
            (void)::write(stop_[1], "x", 1);  // the watcher ends at its next look
            watcher_.join();
        }
        for (int fd : {fan_, stop_[0], stop_[1]})
            if (fd >= 0) ::close(fd);
    }
    // True only when the group, the pipe and the mark were all set up, as the thread is started
    // after them.
    bool watching() const { return watcher_.joinable(); }
    // Set by the test while the watcher thread reads it, hence atomic; the count below is shared
    // the other way round.
    std::atomic<bool> deny{false};
    std::atomic<int> refused{0};

private:
    // The watcher's loop: sleeps until the kernel asks about a read or the stop pipe has a byte,
    // and answers each question according to deny. While a question is open the reading thread is
    // held in its call, so this loop must never wait on the job.
    void answer() {
        // Aligned because the bytes are read in place as event records.
        alignas(fanotify_event_metadata) char buf[4096];
        for (;;) {
            // The timeout of -1 waits without end, so the stop pipe is what lets the destructor
            // wake an idle watcher.
            pollfd fds[2] = {{fan_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            // Stopping goes before waiting events; any left unanswered are released when the
            // destructor closes the group.
            if (fds[1].revents != 0) return;
            const ssize_t n = ::read(fan_, buf, sizeof buf);
            if (n <= 0) continue;
            auto* e = reinterpret_cast<fanotify_event_metadata*>(buf);
            // One read may return several events, and each one holds up a reader until it is
            // answered.
            for (ssize_t left = n; FAN_EVENT_OK(e, left); e = FAN_EVENT_NEXT(e, left)) {
                // An event without a descriptor, such as the one for a queue overflow, asks for no
                // answer and leaves nothing to close.
                if (e->fd < 0) continue;
                // Read once per event, so that the count and the answer agree even if the flag is
                // set in between.
                const bool no = deny.load();
                if (no) ++refused;
                const fanotify_response r{e->fd, static_cast<std::uint32_t>(no ? FAN_DENY : FAN_ALLOW)};
                (void)::write(fan_, &r, sizeof r);  // unanswered, the read is allowed when the group closes
                ::close(e->fd);
            }
        }
    }
    int fan_ = -1;
    int stop_[2] = {-1, -1};
    std::thread watcher_;
};

// A file whose reads start failing after its first block is in the archive: its entry is an
// error, never a success, and the files around it are whole in an archive the tools read.
TEST_F(ZipCreate, ASourceWhoseReadFailsMidFileIsAnErrorAndTheOthersStayWhole) {
    std::string text;
    // 24 MiB, so that much of the file is still unread when its first piece is in the archive and
    // the refusals begin.
    for (int i = 0; text.size() < (24u << 20); ++i) text += "line " + std::to_string(i) + " of a long text\n";
    write_file(tmp_ / "src/a-before.txt", "before");
    write_file(tmp_ / "src/b-big.txt", text);
    write_file(tmp_ / "src/c-after.txt", "after");
    ReadRefusals refusals(tmp_ / "src/b-big.txt");
    ASSERT_TRUE(refusals.watching()) << "fanotify permission marks need CAP_SYS_ADMIN";
    int firsts = 0;
    // The hook runs once per entry after its first piece is in the archive: the second is
    // the big file's.
    const JobMessages m = create({tmp_ / "src"}, tmp_ / "out.zip", [&](tf::Sender<zembops::JobControl>&) {
        // Refusing from here on, and not from the start, is what makes the file fail in the middle
        // instead of at its first read.
        if (++firsts == 2) refusals.deny = true;
    });
    // Shows that the watcher did turn a read away, so the error below is not put down to it by
    // chance.
    EXPECT_GT(refusals.refused.load(), 0);
    ASSERT_EQ(m.errors().size(), 1u);
    EXPECT_EQ(m.errors()[0].path, tmp_ / "src/b-big.txt");
    EXPECT_FALSE(m.errors()[0].error.empty());
    EXPECT_EQ(m.finished().files_done, 3u);  // the folder and the two other files
    EXPECT_EQ(m.finished().error_count, 1u);
    // The failed file is reported as an error only; no progress message names it.
    for (const auto& p : m.progress()) EXPECT_NE(p.current, tmp_ / "src/b-big.txt");
    const auto entries = read_back(tmp_ / "out.zip");
    std::map<std::string, std::string> data;
    for (const auto& e : entries) data[e.name] = e.data;
    EXPECT_EQ(data.at("src/a-before.txt"), "before");
    EXPECT_EQ(data.at("src/c-after.txt"), "after");
    // What was read before the failure, and only that.
    const std::string& cut = data.at("src/b-big.txt");
    // At least 512 KiB must be there, since refusals began only after a first piece was stored;
    // less than the full text shows that the file really was cut short.
    EXPECT_GE(cut.size(), 512u * 1024);
    EXPECT_LT(cut.size(), text.size());
    // Compares the stored bytes with the start of the text. A plain true or false keeps megabytes
    // out of the output when it fails.
    EXPECT_TRUE(text.compare(0, cut.size(), cut) == 0);
    check_with_tools(tmp_ / "out.zip");
}

TEST_F(ZipCreate, AFolderThatCannotBeListedBecomesAnEmptyFolderEntryWithNoMessage) {
    write_file(tmp_ / "t/a.txt", "a");
    write_file(tmp_ / "t/locked/secret.txt", "s");
    write_file(tmp_ / "t/z/after.txt", "after");
    // The job below runs with lowered rights and has to create out.zip in this folder, so it is
    // opened to everyone first.
    fs::permissions(tmp_.path(), fs::perms::all);
    fs::permissions(tmp_ / "t/locked", fs::perms::none);
    JobMessages m;
    {
        // Covers only the probe and the job; the permissions are put back after the guard is gone.
        test::UnprivilegedFiles guard;
        ASSERT_NE(::access((tmp_ / "t/a.txt").c_str(), R_OK), -1);
        // Checks the premise before the job runs: with root's rights the mode bits would not stop
        // the listing, and the test would prove nothing.
        DIR* listing = ::opendir((tmp_ / "t/locked").c_str());
        const bool listable = listing != nullptr;
        if (listing) ::closedir(listing);
        ASSERT_FALSE(listable) << "the folder is still listable";
        m = create({tmp_ / "t"}, tmp_ / "out.zip");
    }
    // Gives the folder its rights back, so that it can be emptied when the temporary folder is
    // removed.
    fs::permissions(tmp_ / "t/locked", fs::perms::owner_all);
    // A folder that cannot be listed is passed over in silence, unlike an unreadable file: it
    // counts as no error and only its empty entry remains.
    EXPECT_TRUE(m.errors().empty());
    EXPECT_EQ(m.finished().error_count, 0u);
    const auto entries = read_back(tmp_ / "out.zip");
    std::vector<std::string> names = names_of(entries);
    std::sort(names.begin(), names.end());
    // The file inside the locked folder is absent, while the folder z beside it is still packed
    // whole.
    EXPECT_EQ(names, (std::vector<std::string>{"t/", "t/a.txt", "t/locked/", "t/z/", "t/z/after.txt"}));
    check_with_tools(tmp_ / "out.zip");
}

// Both sources would be called n.txt, as an entry is named from the chosen item and not from its
// full path. The first one keeps the name, and the error carries the path of the second.
TEST_F(ZipCreate, ADuplicateNameIsRefusedAndAddsNothing) {
    write_file(tmp_ / "a/n.txt", "first");
    write_file(tmp_ / "b/n.txt", "second");
    const JobMessages m = create({tmp_ / "a/n.txt", tmp_ / "b/n.txt"}, tmp_ / "dup.zip");
    ASSERT_EQ(m.errors().size(), 1u);
    EXPECT_EQ(m.errors()[0].path, tmp_ / "b/n.txt");
    const auto entries = read_back(tmp_ / "dup.zip");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, "first");
    check_with_tools(tmp_ / "dup.zip");
}

// Linux names may hold '\' and be made of dots: none of them becomes an entry that another
// extractor would take out of its folder; each is an error naming it, and the rest is written.
TEST_F(ZipCreate, NamesThatWouldStepOutOfTheFolderAreErrorsAndTheRestIsWritten) {
    // On Linux this is a single file name in project, as '\' does not separate folders there. A
    // reader that takes it as a separator would climb three folders.
    write_file(tmp_ / "project/..\\..\\..\\evil.txt", "evil");
    write_file(tmp_ / "project/ok.txt", "ok");
    // The folder itself has the bad name, so it is refused with what it holds: there is one error
    // for the folder and none for inside.txt.
    write_file(tmp_ / "project/sub\\dir/inside.txt", "hidden");
    write_file(tmp_ / "project/sub/fine.txt", "fine");
    write_file(tmp_ / "..\\..\\top_evil.txt", "top");
    write_file(tmp_ / "top.txt", "top ok");
    const JobMessages m = create({tmp_ / "project", tmp_ / "..\\..\\top_evil.txt", tmp_ / "top.txt"}, tmp_ / "out.zip");
    std::map<fs::path, std::string> errors;
    for (const auto& e : m.errors()) errors[e.path] = e.error;
    EXPECT_EQ(errors,
              (std::map<fs::path, std::string>{
                  {tmp_ / "project/..\\..\\..\\evil.txt", "cannot be stored in a zip: project/..\\..\\..\\evil.txt"},
                  {tmp_ / "project/sub\\dir", "cannot be stored in a zip: project/sub\\dir"},
                  {tmp_ / "..\\..\\top_evil.txt", "cannot be stored in a zip: ..\\..\\top_evil.txt"},
              }));
    EXPECT_EQ(m.finished().error_count, 3u);
    // The five are project/, ok.txt, sub/, fine.txt and top.txt. A refused name leaves no entry at
    // all, unlike a source that cannot be read.
    EXPECT_EQ(m.finished().files_done, 5u);
    std::map<std::string, std::string> data;
    for (const auto& e : read_back(tmp_ / "out.zip")) data[e.name] = e.data;
    EXPECT_EQ(data, (std::map<std::string, std::string>{{"project/", ""},
                                                        {"project/ok.txt", "ok"},
                                                        {"project/sub/", ""},
                                                        {"project/sub/fine.txt", "fine"},
                                                        {"top.txt", "top ok"}}));
    check_with_tools(tmp_ / "out.zip");
    // Python's reader sees the stored names as they are: none with a '\' or a ".." step.
    EXPECT_TRUE(run_in(tmp_.path(), {"/usr/bin/python3", "-c",
                                     "import sys,zipfile\n"
                                     "for n in zipfile.ZipFile(sys.argv[1]).namelist():\n"
                                     "    assert '\\\\' not in n and '..' not in n.split('/'), n\n",
                                     (tmp_ / "out.zip").string()}));
    {
        test::LanguageGuard french{0};
        // Only the sentence is translated; the name stays as it is on disk.
        EXPECT_EQ(unstorable_name_text("a\\b"), "ne peut pas etre stocke dans un zip : a\\b");
    }
}

TEST_F(ZipCreate, ADestinationThatCannotBeCreatedIsOneErrorAndNoArchive) {
    write_file(tmp_ / "a.txt", "a");
    write_file(tmp_ / "plain-file", "x");
    // Two ways to fail: the parent is a plain file, or it does not exist.
    for (const fs::path& dest : {tmp_ / "plain-file/out.zip", tmp_ / "missing/out.zip"}) {
        const JobMessages m = create({tmp_ / "a.txt"}, dest);
        // Exactly a start, one error and a finish: the sources are not reported one by one when
        // there is no archive to put them in.
        ASSERT_EQ(m.all.size(), 3u);
        EXPECT_EQ(m.started()->files_total, 1u);
        ASSERT_EQ(m.errors().size(), 1u);
        // The error names the destination and not the source.
        EXPECT_EQ(m.errors()[0].path, dest);
        EXPECT_NE(m.errors()[0].error.find("os error"), std::string::npos);
        EXPECT_EQ(m.finished().files_done, 0u);
        EXPECT_EQ(m.finished().error_count, 1u);
    }
    // The job does not create missing parent folders for its archive.
    EXPECT_FALSE(fs::exists(tmp_ / "missing"));
}

// A cancel is asked for while the second of five files is being written. That file is still
// completed, the later ones are left out, and the archive is closed properly so that the tools
// accept it.
TEST_F(ZipCreate, ACancelLeavesAValidArchiveOfTheItemsBeforeIt) {
    for (int i = 1; i <= 5; ++i)
        write_file(tmp_ / "src" / ("f" + std::to_string(i) + ".txt"), std::string(100, 'a' + i));
    std::vector<fs::path> sources;
    for (int i = 1; i <= 5; ++i) sources.push_back(tmp_ / "src" / ("f" + std::to_string(i) + ".txt"));
    int calls = 0;
    const JobMessages m = create(sources, tmp_ / "cut.zip", [&](tf::Sender<zembops::JobControl>& c) {
        // The hook runs once per entry with data, so the second call falls within f2.txt.
        if (++calls == 2) c.send(zembops::ctl::Cancel{});
    });
    // A cancelled job ends with Cancelled in place of Finished, never with both.
    EXPECT_TRUE(m.last_is<test::zm::Cancelled>());
    EXPECT_TRUE(m.of<test::zm::Finished>().empty());
    EXPECT_EQ(m.progress().size(), 2u);
    const auto entries = read_back(tmp_ / "cut.zip");
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"f1.txt", "f2.txt"}));
    // File i is filled with the letter 'a' + i, so f2.txt holds 100 times 'c'; a full-length match
    // shows that it was not cut by the cancel.
    EXPECT_EQ(entries[1].data, std::string(100, 'c'));
    check_with_tools(tmp_ / "cut.zip");
}

TEST_F(ZipCreate, AnExistingArchiveOrALinkAtTheDestinationIsReplacedAndItsTargetKept) {
    write_file(tmp_ / "a.txt", "a");
    write_file(tmp_ / "old.zip", "old bytes");
    write_file(tmp_ / "victim", "keep me");
    // Writing through this link would overwrite victim. The new archive must take the place of the
    // link itself.
    fs::create_symlink(tmp_ / "victim", tmp_ / "linked.zip");
    for (const char* name : {"old.zip", "linked.zip"}) {
        const JobMessages m = create({tmp_ / "a.txt"}, tmp_ / name);
        EXPECT_EQ(m.finished().files_done, 1u);
        EXPECT_FALSE(test::is_symlink(tmp_ / name));
        EXPECT_EQ(names_of(read_back(tmp_ / name)), (std::vector<std::string>{"a.txt"}));
    }
    EXPECT_EQ(read_file(tmp_ / "victim"), "keep me");
    // Neither replacement leaves a temporary file behind in the folder.
    EXPECT_TRUE(test::no_temporaries(tmp_.path()));
}

TEST_F(ZipCreate, TheStartRunsOnItsOwnThreadUnderTheRunningTitle) {
    write_file(tmp_ / "a.txt", "a");
    // Unlike the other tests of this fixture, which run the worker's body directly, this one goes
    // through the call that starts the job's thread and returns a handle.
    zembops::JobHandle h = spawn_zip_create_job({tmp_ / "a.txt"}, tmp_ / "a.zip");
    EXPECT_EQ(h.title, "Compression in progress");
    JobMessages m;
    // The loop below takes messages until the channel gives something other than a value, so the
    // archive is read only after the job has stopped sending.
    zembops::JobMessage msg;
    while (h.messages.recv(msg) == tf::RecvStatus::Value) m.all.push_back(msg);
    EXPECT_EQ(m.finished().files_done, 1u);
    EXPECT_EQ(read_back(tmp_ / "a.zip").size(), 1u);
}

// The writer itself, on a file of the destination tree.
platform::PendingFile new_file(platform::DestTree& tree, const std::string& name) {
    // The tree takes a path as a list of components; a span over the one string makes it a file
    // directly under the root.
    auto f = tree.create_file(std::span<const std::string>(&name, 1));
    EXPECT_TRUE(f);
    return std::move(*f);
}

// The plain end record counts entries in 16 bits, at most 65535, so 70000 of them can only be told
// through the ZIP64 records.
TEST(ZipWriterArchive, SeventyThousandEntriesGetTheZip64EndRecords) {
    test::TempDir tmp;
    platform::DestTree tree(tmp.path());
    {
        // The block ends the writer's life before the file is read back.
        ZipWriter w(new_file(tree, "many.zip"), dos_from_unix_seconds(1715003158));
        for (int i = 0; i < 70000; ++i) {
            ASSERT_TRUE(w.start_file("d/" + std::to_string(i)));
            // Every thousandth entry gets one byte, 70 in all; the others are started and never
            // written, so empty entries are covered too.
            if (i % 1000 == 0) ASSERT_TRUE(w.write("x", 1));
        }
        // finish() completes the archive's contents and commit() then puts the file in place under
        // its name, so the order cannot be changed.
        ASSERT_TRUE(w.finish());
        ASSERT_TRUE(w.file().commit());
    }
    const std::string bytes = read_file(tmp / "many.zip");
    // These four bytes are the signature of the ZIP64 end record, and those of the next check
    // belong to its locator. The length is passed so that exactly four bytes are searched for.
    EXPECT_NE(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("PK\x06\x07", 4)), std::string::npos);
    auto file = platform::PositionalFile::open(tmp / "many.zip");
    ASSERT_TRUE(file);
    auto archive = ZipArchive::open(std::move(*file));
    ASSERT_TRUE(archive) << archive.error().text;
    EXPECT_EQ(archive->count(), 70000u);
    // The last index shows that entries keep the order they were started in, past the 16-bit range
    // as well.
    EXPECT_EQ(archive->member(69999).name, "d/69999");
    EXPECT_TRUE(run_in(tmp.path(), {"unzip", "-tqq", "many.zip"}));
    EXPECT_TRUE(run_in(tmp.path(), {"7zz", "t", "-bd", "-bso0", "-bsp0", "many.zip"}));
    EXPECT_TRUE(run_in(
        tmp.path(), {"/usr/bin/python3", "-c",
                     "import sys,zipfile\nassert len(zipfile.ZipFile(sys.argv[1]).infolist()) == 70000", "many.zip"}));
}

// The size boundary with a lowered field limit (the archive reaches it with small files):
// an entry of exactly the limit is kept through the ZIP64 fields, one byte more is refused,
// an incompressible file of the limit is refused when its compressed data passes it, and
// the entries after them start past the limit, so their offsets and the end records are
// ZIP64 too. Every refused entry is gone from an archive the tools read.
TEST_F(ZipCreate, TheSizeLimitRefusesWhatPassesItAndKeepsTheArchiveValid) {
    // 262143, standing in for the real limit so that the same rules are met with files of a
    // quarter megabyte.
    constexpr std::uint64_t kLimit = 256 * 1024 - 1;
    // The fixed seed gives the same bytes on each run, so the compressed sizes do not vary.
    std::mt19937 random(28);
    const auto noise = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(random());
        return s;
    };
    // Each half is 131072 bytes and fits by itself. Together they are 262144, already one past the
    // limit, and as noise they do not shrink, so after.txt must start beyond it.
    const std::string half_1 = noise((kLimit + 1) / 2);
    const std::string half_2 = noise((kLimit + 1) / 2);
    // Zeros compress to very little, so for this file and the next only the uncompressed size can
    // reach the limit.
    write_file(tmp_ / "at-limit.bin", std::string(kLimit, '\0'));
    write_file(tmp_ / "past-limit.bin", std::string(kLimit + 1, '\0'));
    // The size is allowed, but deflate cannot shrink noise and adds its own block headers, so the
    // compressed data ends up over the limit.
    write_file(tmp_ / "noise.bin", noise(kLimit));
    write_file(tmp_ / "half-1.bin", half_1);
    write_file(tmp_ / "half-2.bin", half_2);
    write_file(tmp_ / "after.txt", "after");
    const std::vector<fs::path> sources{tmp_ / "at-limit.bin", tmp_ / "past-limit.bin", tmp_ / "noise.bin",
                                        tmp_ / "half-1.bin",   tmp_ / "half-2.bin",     tmp_ / "after.txt"};
    const JobMessages m = test::run_body(
        [&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control, const ArchiveJobHooks& hooks) {
            zip_create_thread(out, control, sources, tmp_ / "edge.zip", hooks, ZipLimits{kLimit});
        });
    // Errors come in the order of the sources, which the two indexed checks below rely on.
    ASSERT_EQ(m.errors().size(), 2u);
    EXPECT_EQ(m.errors()[0].path, tmp_ / "past-limit.bin");
    EXPECT_EQ(m.errors()[1].path, tmp_ / "noise.bin");
    for (const auto& e : m.errors()) EXPECT_EQ(e.error, zip_large_file_text());
    EXPECT_EQ(m.finished().files_done, 4u);
    EXPECT_EQ(m.finished().error_count, 2u);

    const auto entries = read_back(tmp_ / "edge.zip");
    // Refused files are gone altogether, although noise.bin can be refused only after some of it
    // was compressed; what follows must still be found at the right place.
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"at-limit.bin", "half-1.bin", "half-2.bin", "after.txt"}));
    // The name check does not stop the test, so the size is looked at again before indexing.
    if (entries.size() == 4) {
        EXPECT_EQ(entries[0].data, std::string(kLimit, '\0'));
        EXPECT_EQ(entries[1].data, half_1);
        EXPECT_EQ(entries[2].data, half_2);
        EXPECT_EQ(entries[3].data, "after");
    }
    // Four entries would fit the plain end record by count; here the ZIP64 records are due to
    // offsets past the lowered limit.
    const std::string bytes = read_file(tmp_ / "edge.zip");
    EXPECT_NE(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("PK\x06\x07", 4)), std::string::npos);
    check_with_tools(tmp_ / "edge.zip");
    // The other readers take the kept sizes and offsets from the ZIP64 fields.
    EXPECT_TRUE(run_in(tmp_.path(),
                       {"/usr/bin/python3", "-c",
                        "import sys,zipfile\n"
                        "limit = int(sys.argv[2])\n"
                        "z = {i.filename: i for i in zipfile.ZipFile(sys.argv[1]).infolist()}\n"
                        "assert sorted(z) == ['after.txt', 'at-limit.bin', 'half-1.bin', 'half-2.bin'], sorted(z)\n"
                        "assert z['at-limit.bin'].file_size == limit\n"
                        "assert z['at-limit.bin'].extra[:2] == b'\\x01\\x00'\n"
                        "assert z['after.txt'].header_offset > limit\n",
                        "edge.zip", std::to_string(kLimit)}));
    EXPECT_TRUE(test::no_temporaries(tmp_.path()));
}

// Files are compressed in blocks on several threads and small files side by side: sizes
// around the block boundaries, text whose matches reach across blocks, noise, and many
// small files come back whole, in plan order, from an archive the tools read; the size
// limit holds for an entry of many blocks.
TEST_F(ZipCreate, FilesCompressedInBlocksOnSeveralThreadsReadBackWholeInPlanOrder) {
    // The files below lie one byte under, on and over this size, where a mistake in splitting or
    // joining blocks would show.
    constexpr std::size_t kBlock = 512 * 1024;
    std::mt19937 random(47);
    std::string text;
    while (text.size() < 3 * kBlock + 77) text += "line " + std::to_string(random() % 1000) + " of some text\n";
    // Three full blocks and a tail of 77 bytes, 1572941 in all, so the last block is a short one.
    text.resize(3 * kBlock + 77);
    std::string noise(2 * kBlock + 3, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a-empty", ""},
        {"b-one", "1"},
        {"c-below", text.substr(0, kBlock - 1)},
        {"d-block", text.substr(0, kBlock)},
        {"e-above", text.substr(0, kBlock + 1)},
        {"f-text", text},
        {"g-noise", noise},
        {"h-two-blocks", text.substr(0, 2 * kBlock)},
    };
    std::vector<fs::path> sources;
    for (const auto& [name, data] : files) {
        write_file(tmp_ / "src" / name, data);
        sources.push_back(tmp_ / "src" / name);
    }
    // Three hundred files of at most five digits, which can finish in any order when compressed
    // side by side, yet must be stored in the order of the plan.
    for (int i = 0; i < 300; ++i) write_file(tmp_ / "src/many" / ("m" + std::to_string(i)), std::to_string(i * i));
    sources.push_back(tmp_ / "src/many");
    const JobMessages m = create(sources, tmp_ / "blocks.zip");
    EXPECT_TRUE(m.errors().empty());
    // The 8 named files, the folder many and its 300 files make 309.
    EXPECT_EQ(m.finished().files_done, files.size() + 301);
    const auto entries = read_back(tmp_ / "blocks.zip");
    ASSERT_EQ(entries.size(), files.size() + 301);
    // The named files were chosen before the folder, so they fill the first eight places.
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(entries[i].name, files[i].first);
        EXPECT_TRUE(entries[i].data == files[i].second) << files[i].first;
    }
    // The progress follows the plan, and so do the entries.
    const auto plan = plan_zip_items(sources);
    // One progress message for each planned item, folders included. The plan is made anew here and
    // serves as the reference, which works because the sources have not changed since the job.
    ASSERT_EQ(m.progress().size(), plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(m.progress()[i].current, plan[i].source);
        EXPECT_EQ(entries[i].name, plan[i].name);
        if (!plan[i].is_folder) {
            EXPECT_EQ(entries[i].data, read_file(plan[i].source)) << plan[i].name;
        }
    }
    check_with_tools(tmp_ / "blocks.zip");
    // Text over several blocks still compresses as text does.
    std::size_t text_bytes = 0;
    // The noise is left out because it does not shrink and is allowed its full size in the bound
    // below.
    for (const auto& [name, data] : files)
        if (name != "g-noise") text_bytes += data.size();
    // The text files hold 4194382 bytes and may take a quarter of that, 1048595. With 1048579 for
    // the noise and 100000 for headers and the small files, the bound is 2197174.
    EXPECT_LT(fs::file_size(tmp_ / "blocks.zip"), noise.size() + 100'000 + text_bytes / 4);

    // Five bytes into a fourth block, so that the excess of the file past it is only met after
    // three whole blocks.
    const std::uint64_t limit = 3 * kBlock + 5;
    write_file(tmp_ / "lim/at", std::string(limit, 'z'));
    write_file(tmp_ / "lim/past", std::string(limit + 1, 'z'));
    write_file(tmp_ / "lim/after", "after");
    const JobMessages l = test::run_body(
        [&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control, const ArchiveJobHooks& hooks) {
            zip_create_thread(out, control, {tmp_ / "lim/at", tmp_ / "lim/past", tmp_ / "lim/after"}, tmp_ / "lim.zip",
                              hooks, ZipLimits{limit});
        });
    ASSERT_EQ(l.errors().size(), 1u);
    EXPECT_EQ(l.errors()[0].path, tmp_ / "lim/past");
    EXPECT_EQ(l.errors()[0].error, zip_large_file_text());
    const auto kept = read_back(tmp_ / "lim.zip");
    // The refused file leaves nothing behind, not even its earlier blocks, and the file after it
    // is stored as usual.
    EXPECT_EQ(names_of(kept), (std::vector<std::string>{"at", "after"}));
    if (kept.size() == 2) {
        EXPECT_TRUE(kept[0].data == std::string(limit, 'z'));
    }
    check_with_tools(tmp_ / "lim.zip");
}

// Registered under the "slow" label with TF_SLOW_TESTS (tests/CMakeLists.txt): each file is read and
// compressed whole.
TEST(ZipCreateSlow, DISABLED_AFileOfFourGibibytesFailsAndLeavesNoEntryOneByteLessIsStored) {
    // The DISABLED_ prefix makes GoogleTest skip this test unless disabled tests are asked for.
    test::TempDir tmp;
    // The largest size a 32-bit field can hold, 4294967295, and one byte more. Both carry the same
    // suffix so that the two pairs have one type, as the list needs.
    for (const auto& [name, size] : {std::pair{"below.bin", 0xffffffffull}, std::pair{"limit.bin", 0x100000000ull}}) {
        write_file(tmp / name, "");
        fs::resize_file(tmp / name, size);  // sparse
    }
    write_file(tmp / "after.txt", "after");
    // No limits are passed, so the job's default applies, unlike in the tests with a lowered one.
    const JobMessages m = test::run_body(
        [&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control, const ArchiveJobHooks& hooks) {
            zip_create_thread(out, control, {tmp / "below.bin", tmp / "limit.bin", tmp / "after.txt"}, tmp / "big.zip",
                              hooks);
        });
    ASSERT_EQ(m.errors().size(), 1u);
    EXPECT_EQ(m.errors()[0].path, tmp / "limit.bin");
    EXPECT_EQ(m.errors()[0].error, zip_large_file_text());
    EXPECT_EQ(m.finished().files_done, 2u);
    auto file = platform::PositionalFile::open(tmp / "big.zip");
    ASSERT_TRUE(file);
    auto archive = ZipArchive::open(std::move(*file));
    ASSERT_TRUE(archive) << archive.error().text;
    // Two entries, not three: limit.bin was read and then taken out again or never entered, and
    // after.txt follows below.bin directly.
    ASSERT_EQ(archive->count(), 2u);
    EXPECT_EQ(archive->member(0).name, "below.bin");
    // The size comes back exact at the very value that plain ZIP fields reserve as the sign to
    // look in the ZIP64 field.
    EXPECT_EQ(archive->member(0).uncompressed_size, 0xffffffffull);
    EXPECT_EQ(archive->member(1).name, "after.txt");
    EXPECT_TRUE(run_in(tmp.path(), {"unzip", "-tqq", "big.zip"}));
    EXPECT_TRUE(run_in(tmp.path(), {"7zz", "t", "-bd", "-bso0", "-bsp0", "big.zip"}));
}

}  // namespace
}  // namespace tf
