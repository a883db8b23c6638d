// Whole-archive extraction where the archives are made while the test runs, by python's
// zipfile, the zip tool, 7zz and bsdtar of the host (support/archive_make.h runs them), and
// where Linux has its own facilities: the file-size limit and its signal (setrlimit,
// SIGXFSZ) and symbolic links planted in the destination or stored in an archive.
#include "archive/extract_job.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_read.h"
#include "extract_job_support.h"
#include "support/archive_make.h"
#include "support/files.h"
#include "support/language_guard.h"
#include "util/lang.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::JobMessages;
using test::make_zip;
using test::read_file;
using test::run_in;
using test::tree_of;
using test::write_file;

// A 7z archive `out` made by bsdtar from the files of `tree`, the names rewritten by `subst`.
fs::path make_7z_renamed(const fs::path& out, const fs::path& tree, const std::vector<std::string>& files,
                         const std::string& subst) {
    // The -P option keeps path names as they are given, so a name rewritten to start with "../"
    // reaches the archive unchanged. The command runs inside `tree`: the names in `files` are
    // relative to it, and their order is the order of the entries, which the test of an escaping
    // entry relies on.
    std::vector<std::string> argv{"bsdtar", "-P", "-s", subst, "--format", "7zip", "-cf", out.string()};
    argv.insert(argv.end(), files.begin(), files.end());
    run_in(tree, argv);
    return out;
}

// Nine members go in: six resolve below the destination and three do not. The nine are counted in
// the total from the start, so files done and errors must add up to it at the end.
TEST_F(ExtractJob, ZipEntriesLandByTheirResolvedNamesAndUnsafeOnesAreReportedAlone) {
    const fs::path zip = tmp_ / "names.zip";
    make_zip(zip, {{"dir/", ""},
                   {"a/b/../c.txt", "c"},
                   {"../x", "evil"},
                   {"/etc/x", "etc"},
                   {"a/../../x", "evil"},
                   {"C:\\tmp\\x", "tmp"},
                   {"./a/./b", "b"},
                   {"a/C:x", "evil"},
                   {"last.txt", "last"}});
    const fs::path dest = tmp_ / "out";
    const JobMessages m = extract(zip, dest);
    ASSERT_TRUE(m.started());
    EXPECT_EQ(m.started()->files_total, 9u);
    // An entry whose name ends in '/' makes a folder, and it counts as one of the six done.
    EXPECT_TRUE(fs::is_directory(dest / "dir"));
    EXPECT_EQ(read_file(dest / "a/c.txt"), "c");
    EXPECT_EQ(read_file(dest / "etc/x"), "etc");
    EXPECT_EQ(read_file(dest / "tmp/x"), "tmp");
    EXPECT_EQ(read_file(dest / "a/b"), "b");
    EXPECT_EQ(read_file(dest / "last.txt"), "last");
    // Both "../x" and "a/../../x" would land here, one level above the destination.
    EXPECT_FALSE(fs::exists(tmp_ / "x"));
    const auto errors = m.errors();
    ASSERT_EQ(errors.size(), 3u);
    const std::vector<std::string> unsafe{"../x", "a/../../x", "a/C:x"};
    // The errors come in the order of the archive and carry the stored name, since a refused entry
    // has no path at the destination.
    for (std::size_t i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i].path, fs::path(unsafe[i]));
        EXPECT_EQ(errors[i].error, "Unsafe entry path (ignored).");
    }
    const auto f = m.finished();
    EXPECT_EQ(f.files_done, 6u);
    EXPECT_EQ(f.files_done + f.error_count, 9u);
    // Whole-archive extraction of a zip reports its progress in files alone, so the byte counts
    // stay at zero.
    for (const auto& p : m.progress()) {
        EXPECT_EQ(p.bytes_done, 0u);
        EXPECT_EQ(p.bytes_total, 0u);
        EXPECT_EQ(p.files_total, 9u);
    }
    // `current` is the full path at the destination, not the stored name.
    EXPECT_EQ(m.progress().back().current, dest / "last.txt");
    EXPECT_TRUE(test::no_temporaries(dest));
}

// The member `name` read as the browsing tab opens it.
std::string member_bytes(const fs::path& archive, std::string_view name) {
    std::string out;
    // The content arrives in pieces; returning an empty Result tells the reader that the piece was
    // taken.
    auto r = extract_archive_member(archive, name, [&](const char* d, std::size_t n) -> Result<void> {
        out.append(d, n);
        return {};
    });
    // An ASSERT would not compile here, as it returns nothing from a function that must return a
    // string. After a failure the caller compares whatever was read so far.
    EXPECT_TRUE(r) << name;
    return out;
}

// Compares three views of one archive: the index names, the bytes read through those names, and
// the tree extraction leaves. "/" and "a/.." resolve to the destination itself and the two names
// with too many ".." leave it, so none of these four may show up in any view.
TEST_F(ExtractJob, BrowsingShowsWhatExtractionWritesUnderTheNameItWrites) {
    const std::vector<std::pair<std::string, std::string>> members = {
        {"ok/./fine.txt", "fine"}, {"a/b/../c.txt", "c"}, {"x//y.txt", "y"},   {"./lead/", ""},        {"/", ""},
        {"a/..", "root"},          {"../out.txt", "up"},  {"a/../../x", "up"}, {"7z\\win.txt", "win"},
    };
    const fs::path zip = tmp_ / "dots.zip";
    make_zip(zip, members);
    const fs::path dest = tmp_ / "out";
    (void)extract(zip, dest);  // what was written is checked below
    auto index = read_archive_index(zip, ArchiveKind::Zip);
    ASSERT_TRUE(index) << index.error().text;
    // The rows are made of the index names: each is a path the extraction wrote, with
    // the member's content, and the extraction wrote nothing the index does not show.
    std::set<std::string> shown;
    for (const ArchiveIndexEntry& e : *index) {
        // Adds each parent folder with its '/', as tree_of lists them: "ok/fine.txt" adds "ok/"
        // here and the full name below. A set is used because several entries may share a parent.
        for (std::size_t slash = e.name.find('/'); slash != std::string::npos; slash = e.name.find('/', slash + 1))
            shown.insert(e.name.substr(0, slash + 1));
        // Folder names come from the index without a trailing '/', so it is added to match the
        // tree.
        shown.insert(e.is_dir ? e.name + "/" : e.name);
        if (!e.is_dir) {
            // The index name serves both as the path below the destination and as the key for
            // reading the member, so "a/c.txt" must find the member stored as "a/b/../c.txt".
            EXPECT_EQ(read_file(dest / e.name), member_bytes(zip, e.name)) << e.name;
        }
    }
    EXPECT_EQ(shown, (std::set<std::string>{"ok/", "ok/fine.txt", "a/", "a/c.txt", "x/", "x/y.txt", "lead/", "7z/",
                                            "7z/win.txt"}));
    // Equality in both directions: a file written but not shown fails the test just as a row
    // without a file does.
    EXPECT_EQ(tree_of(dest), shown);
    EXPECT_FALSE(fs::exists(tmp_ / "out.txt"));
    EXPECT_FALSE(fs::exists(tmp_ / "x"));
}

TEST_F(ExtractJob, TheFrenchTextOfAnUnsafeEntry) {
    // Language 0 selects the French texts; the expected message is written without accents.
    test::LanguageGuard french(0);
    const fs::path zip = tmp_ / "evil.zip";
    make_zip(zip, {{"../x", "evil"}});
    const JobMessages m = extract(zip, tmp_ / "out");
    ASSERT_EQ(m.errors().size(), 1u);
    EXPECT_EQ(m.errors()[0].error, "Chemin d'entree non sur (ignore).");
}

// The two formats differ on purpose in this test: a zip without entries leaves the destination
// absent, while a 7z without entries still creates it.
TEST_F(ExtractJob, AnEmptyZipMakesNoFolderAndAnEmpty7zMakesIt) {
    make_zip(tmp_ / "empty.zip", {});
    const JobMessages z = extract(tmp_ / "empty.zip", tmp_ / "z");
    ASSERT_TRUE(z.started());
    EXPECT_EQ(z.started()->files_total, 0u);
    EXPECT_EQ(z.finished().files_done, 0u);
    EXPECT_EQ(z.finished().error_count, 0u);
    EXPECT_FALSE(fs::exists(tmp_ / "z"));

    // An empty list of names read through -T lets bsdtar write an archive with no entries at all.
    run_in(tmp_.path(), {"bsdtar", "--format", "7zip", "-cf", "empty.7z", "-T", "/dev/null"});
    const JobMessages s = extract(tmp_ / "empty.7z", tmp_ / "s");
    // Just the start and the finish: no progress and no error in between.
    ASSERT_EQ(s.all.size(), 2u);
    EXPECT_EQ(s.started()->files_total, 0u);
    EXPECT_EQ(s.finished().files_done, 0u);
    EXPECT_TRUE(fs::is_directory(tmp_ / "s"));
}

// The sizes declared in the archive are added up before anything is created, so a refusal leaves
// not even the destination folder. The last argument of `extract` and `copy_out` sets the free
// space the job believes it has.
TEST_F(ExtractJob, A7zDeclaringMoreThanTheDestinationHoldsIsRefusedBeforeAnyWrite) {
    // Two files of 512 bytes (1 kB together) in one solid block, the destination holding
    // 1000 bytes free.
    write_file(tmp_ / "src/a.bin", std::string(512, 'a'));
    write_file(tmp_ / "src/sub/b.bin", std::string(512, 'b'));
    const fs::path seven = tmp_ / "two.7z";
    run_in(tmp_ / "src", {"bsdtar", "--format", "7zip", "-cf", seven.string(), "a.bin", "sub"});
    const std::string refusal = "not enough free space at the destination: 1 kB needed, 1000 B free";
    const fs::path dest = tmp_ / "out";
    {
        SCOPED_TRACE("extraction");
        const JobMessages m = extract(seven, dest, {}, {}, 1000);
        // Start, one error, finish. The error is about the destination as a whole, so it carries
        // that path rather than a member's.
        ASSERT_EQ(m.all.size(), 3u);
        ASSERT_TRUE(m.started());
        ASSERT_EQ(m.errors().size(), 1u);
        EXPECT_EQ(m.errors()[0].path, dest);
        EXPECT_EQ(m.errors()[0].error, refusal);
        EXPECT_EQ(m.finished().files_done, 0u);
        EXPECT_EQ(m.finished().error_count, 1u);
        EXPECT_FALSE(fs::exists(dest));
    }
    {
        SCOPED_TRACE("copy out of the archive tab");
        // The folder and the file inside it are separate items. The refusal gives the same 1 kB as
        // the whole archive, 512 + 512 bytes, so listing "sub" beside "sub/b.bin" does not count
        // that file twice.
        const JobMessages m = copy_out(
            seven, dest,
            {{"sub", dest / "sub", true}, {"a.bin", dest / "a.bin", false}, {"sub/b.bin", dest / "sub/b.bin", false}},
            1000);
        ASSERT_EQ(m.all.size(), 3u);
        ASSERT_EQ(m.errors().size(), 1u);
        EXPECT_EQ(m.errors()[0].path, dest);
        EXPECT_EQ(m.errors()[0].error, refusal);
        EXPECT_EQ(m.finished().error_count, 1u);
        EXPECT_FALSE(fs::exists(dest));
    }
    // What fits is written: the whole archive into 1 kB, one of its files into 1000 bytes.
    const JobMessages whole = extract(seven, dest, {}, {}, 1024);
    // 1024 bytes needed with 1024 free is accepted: an exact fit is enough.
    EXPECT_TRUE(whole.errors().empty());
    EXPECT_EQ(tree_of(dest), (std::set<std::string>{"a.bin", "sub/", "sub/b.bin"}));
    const fs::path one = tmp_ / "one";
    // Only the chosen file counts, 512 bytes against 1000, even though it shares a solid block
    // with the other one. The item's own destination decides where it lands, here without the
    // "sub" folder.
    const JobMessages copied = copy_out(seven, one, {{"sub/b.bin", one / "b.bin", false}}, 1000);
    EXPECT_TRUE(copied.errors().empty());
    EXPECT_EQ(copied.finished().files_done, 1u);
    EXPECT_EQ(read_file(one / "b.bin"), std::string(512, 'b'));
}

// The zip is opened and each of its two members then fails on its own, giving two errors; the 7z
// gives a single error for the same two files. In both cases the error carries the path of the
// archive.
TEST_F(ExtractJob, EncryptedZipEntriesFailOneByOneAndAnEncrypted7zAsAWhole) {
    write_file(tmp_ / "src/a.txt", "a");
    write_file(tmp_ / "src/b.txt", "b");
    run_in(tmp_ / "src", {"zip", "-q", "-P", "secret", "../locked.zip", "a.txt", "b.txt"});
    const JobMessages z = extract(tmp_ / "locked.zip", tmp_ / "z");
    ASSERT_EQ(z.errors().size(), 2u);
    for (const auto& e : z.errors()) EXPECT_EQ(e.path, tmp_ / "locked.zip");
    EXPECT_EQ(z.finished().files_done, 0u);
    EXPECT_EQ(z.finished().error_count, 2u);
    EXPECT_FALSE(fs::exists(tmp_ / "z"));  // no entry could be read: no folder either

    // The fourth argument asks for a solid archive, and the extra option sets the password.
    const fs::path locked = test::make_7z(tmp_ / "locked.7z", tmp_ / "src", true, {"-psecret"});
    const JobMessages s = extract(locked, tmp_ / "s");
    ASSERT_EQ(s.errors().size(), 1u);
    EXPECT_EQ(s.errors()[0].path, locked);
    // One error for the archive, not one for each file in it.
    EXPECT_EQ(s.finished().error_count, 1u);
    EXPECT_EQ(s.finished().files_done, 0u);
    EXPECT_FALSE(fs::exists(tmp_ / "s/a.txt"));
}

TEST_F(ExtractJob, SevenZipEntriesLandWithBackslashNamesTimesAndEmptyFiles) {
    write_file(tmp_ / "src/one.txt", "one");
    write_file(tmp_ / "src/two.txt", "two");
    write_file(tmp_ / "src/empty.txt", "");
    fs::create_directories(tmp_ / "src/folder");
    // Midnight UTC on 4 March 2020, converted from the system clock to the clock of file times,
    // whose epoch may differ. A whole second survives the archive's time format without rounding,
    // which the exact comparison below needs.
    const auto t2020 = fs::file_time_type::clock::from_sys(
        std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{2020} / 3 / 4}});
    // The time must be set before the archive is made, since bsdtar records it from the file.
    fs::last_write_time(tmp_ / "src/one.txt", t2020);
    // The pattern uses '|' as its delimiter. The four backslashes are two once the compiler has
    // read them and one after bsdtar's own escaping, so the stored name is sub\two.txt, which must
    // land as sub/two.txt.
    const fs::path a = make_7z_renamed(tmp_ / "names.7z", tmp_ / "src", {"one.txt", "two.txt", "empty.txt", "folder"},
                                       "|^two.txt$|sub\\\\two.txt|");
    const fs::path dest = tmp_ / "out";
    const JobMessages m = extract(a, dest);
    // For a 7z the total is announced as 0, unlike a zip, whose entries are counted in the first
    // message.
    EXPECT_EQ(m.started()->files_total, 0u);
    EXPECT_EQ(read_file(dest / "one.txt"), "one");
    EXPECT_EQ(read_file(dest / "sub/two.txt"), "two");
    EXPECT_TRUE(fs::exists(dest / "empty.txt"));
    EXPECT_EQ(fs::file_size(dest / "empty.txt"), 0u);
    EXPECT_TRUE(fs::is_directory(dest / "folder"));
    EXPECT_EQ(fs::last_write_time(dest / "one.txt"), t2020);
    // Three files and one folder: empty files and folders count as done too.
    EXPECT_EQ(m.finished().files_done, 4u);
    EXPECT_EQ(m.finished().error_count, 0u);
    for (const auto& p : m.progress()) EXPECT_EQ(p.files_total, 0u);
    // Entries without data come after those with data.
    ASSERT_EQ(m.progress().size(), 4u);
    // Indexes 0 and 1 are therefore one.txt and two.txt, although empty.txt was only third in the
    // list by chance of its position there.
    EXPECT_EQ(m.progress()[2].current.filename(), "empty.txt");
}

// Unlike a zip, where an unsafe name is skipped and the rest goes on, a 7z stops at the first name
// that leaves the destination. The entries are a.txt, ../b.txt and c.txt in this order: the first
// stays, the second is refused and the third is never reached.
TEST_F(ExtractJob, AnEscaping7zEntryEndsTheWalkAndKeepsTheEntriesBeforeIt) {
    write_file(tmp_ / "src/a.txt", "a");
    write_file(tmp_ / "src/b.txt", "b");
    write_file(tmp_ / "src/c.txt", "c");
    const fs::path a =
        make_7z_renamed(tmp_ / "evil.7z", tmp_ / "src", {"a.txt", "b.txt", "c.txt"}, "|^b.txt$|../b.txt|");
    const JobMessages m = extract(a, tmp_ / "out");
    EXPECT_EQ(read_file(tmp_ / "out/a.txt"), "a");
    // This is where "../b.txt" would land from the folder "out".
    EXPECT_FALSE(fs::exists(tmp_ / "b.txt"));
    EXPECT_FALSE(fs::exists(tmp_ / "out/c.txt"));
    ASSERT_EQ(m.errors().size(), 1u);
    // The error carries the path of the archive, because it ends the whole walk; the offending
    // name is found only in the text.
    EXPECT_EQ(m.errors()[0].path, a);
    EXPECT_NE(m.errors()[0].error.find("../b.txt"), std::string::npos) << m.errors()[0].error;
    EXPECT_EQ(m.finished().files_done, 1u);
    EXPECT_EQ(m.finished().error_count, 1u);
}

// In a solid block both files share one compressed stream. When a.txt cannot be written, its 11
// bytes must still be read and dropped, or b.txt would begin with "first entry".
TEST_F(ExtractJob, AFolderInTheWayFailsOneEntryOfASolidBlockAndTheNextGetsItsOwnContent) {
    write_file(tmp_ / "src/a.txt", "first entry");
    write_file(tmp_ / "src/b.txt", "second entry");
    const fs::path a = test::make_7z(tmp_ / "solid.7z", tmp_ / "src");
    // A folder now holds the name the first file needs, so that file cannot take it.
    fs::create_directories(tmp_ / "out/a.txt");
    const JobMessages m = extract(a, tmp_ / "out");
    ASSERT_EQ(m.errors().size(), 1u);
    EXPECT_EQ(m.errors()[0].path, tmp_ / "out/a.txt");
    EXPECT_EQ(read_file(tmp_ / "out/b.txt"), "second entry");
    EXPECT_EQ(m.finished().files_done, 1u);

    // The same with zip: the entry fails alone with the system's text.
    make_zip(tmp_ / "two.zip", {{"a.txt", "x"}, {"b.txt", "y"}});
    // The destination is the one used above, so the folder is still in the way and b.txt from the
    // first run is replaced by the new content.
    const JobMessages z = extract(tmp_ / "two.zip", tmp_ / "out");
    ASSERT_EQ(z.errors().size(), 1u);
    EXPECT_NE(z.errors()[0].error.find("os error"), std::string::npos) << z.errors()[0].error;
    EXPECT_EQ(read_file(tmp_ / "out/b.txt"), "y");
}

// Two kinds of link are planted: one at the name of a file to be written, one at the name of a
// folder on the way to a file. The first is replaced by a regular file, the second makes its
// member fail.
TEST_F(ExtractJob, LinksPlantedInTheDestinationAreReplacedOrRefusedAndTheirTargetsUntouched) {
    make_zip(tmp_ / "a.zip", {{"a.txt", "new"}, {"sub/x.txt", "x"}});
    const fs::path dest = tmp_ / "out";
    fs::create_directories(dest);
    fs::create_directories(tmp_ / "elsewhere");
    write_file(tmp_ / "victim.txt", "keep me");
    fs::create_symlink(tmp_ / "victim.txt", dest / "a.txt");
    fs::create_directory_symlink(tmp_ / "elsewhere", dest / "sub");
    const JobMessages m = extract(tmp_ / "a.zip", dest);
    // Writing through the link would have changed this file.
    EXPECT_EQ(read_file(tmp_ / "victim.txt"), "keep me");
    EXPECT_FALSE(test::is_symlink(dest / "a.txt"));
    EXPECT_EQ(read_file(dest / "a.txt"), "new");
    // Following the folder link would have put x.txt here, outside the destination.
    EXPECT_FALSE(fs::exists(tmp_ / "elsewhere/x.txt"));
    // Only sub/x.txt fails; replacing the link at a.txt is no error.
    ASSERT_EQ(m.errors().size(), 1u);
    EXPECT_EQ(m.errors()[0].path, dest / "sub/x.txt");
    EXPECT_TRUE(test::no_temporaries(dest));
}

TEST_F(ExtractJob, AReadErrorLeavesNothingUnderTheNameAndAnOlderFileIntact) {
    // The last argument has the data stored without compression, so the content can be found as
    // plain text in the archive and changed there.
    make_zip(tmp_ / "ok.zip", {{"a.txt", "AAAAAAAAAAAAAAAA"}, {"b.txt", "bbbb"}}, true);
    std::string bytes = read_file(tmp_ / "ok.zip");
    const auto at = bytes.find("AAAAAAAAAAAAAAAA");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 3] = 'Z';  // the CRC-32 no longer matches
    write_file(tmp_ / "bad.zip", bytes);
    // First run: a file of that name already exists and must survive the failed member.
    write_file(tmp_ / "out/a.txt", "older");
    const JobMessages m = extract(tmp_ / "bad.zip", tmp_ / "out");
    ASSERT_EQ(m.errors().size(), 1u);
    EXPECT_EQ(m.errors()[0].path, tmp_ / "out/a.txt");
    EXPECT_EQ(read_file(tmp_ / "out/a.txt"), "older");
    EXPECT_EQ(read_file(tmp_ / "out/b.txt"), "bbbb");
    // Second run, without an older file: the damaged member must leave the name absent, not a
    // partial file.
    fs::remove(tmp_ / "out/a.txt");
    extract(tmp_ / "bad.zip", tmp_ / "out");
    EXPECT_FALSE(fs::exists(tmp_ / "out/a.txt"));
    EXPECT_TRUE(test::no_temporaries(tmp_ / "out"));
}

// Text lines of `bytes` bytes in all, every one different, so that their deflated form is
// neither trivial nor stored.
std::string numbered_lines(std::size_t bytes) {
    std::string out;
    for (std::size_t i = 0; out.size() < bytes; ++i) out += std::to_string(i * 2654435761u % 1000003) + " line\n";
    out.resize(bytes);
    return out;
}

// The headers of one member in an archive's bytes: its local header and its record in the
// central directory.
struct MemberHeaders {
    // npos means that no such header was found; the caller must check both fields before using
    // them as offsets.
    std::size_t local = std::string::npos;
    std::size_t central = std::string::npos;
};

// Looks at each "PK" and accepts it only with the full four-byte signature and the name behind it,
// since the two letters may also occur inside compressed data. The name follows 30 fixed bytes in
// a local header and 46 in a central record. It is compared as a prefix, so no other member's name
// may start with it.
MemberHeaders headers_of(const std::string& zip, const std::string& name) {
    MemberHeaders h;
    for (std::size_t at = 0; (at = zip.find("PK", at)) != std::string::npos; ++at) {
        if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, name.size(), name) == 0) h.local = at;
        if (zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, name.size(), name) == 0) h.central = at;
    }
    return h;
}

// Reads up to four bytes, the lowest first: 0x34 0x12 gives 0x1234. The cast to unsigned char
// matters because a plain char may be signed, and 0xff would then spread ones over the higher
// bytes.
std::uint32_t le(const std::string& zip, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int b = 0; b < bytes; ++b) v |= std::uint32_t{static_cast<unsigned char>(zip[at + b])} << (8 * b);
    return v;
}

// Overwrites four bytes in place, so the archive keeps its length and the offsets of the other
// members stay valid.
void put_le32(std::string& zip, std::size_t at, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) zip[at + b] = static_cast<char>(v >> (8 * b));
}

// Ignores the signal of a file grown past the size limit and sets that limit, both put
// back when dropped: a write past it then fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Done before the limit is lowered: the signal's default action ends the process, so there
        // must be no moment with the new limit and the old handler.
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lower = old_;
        // Only the soft limit changes. The hard limit stays, which lets an unprivileged process
        // raise the soft one again in the destructor. The limit holds for the whole process,
        // including the threads that write.
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    // The reverse order of the constructor: the limit goes back first, and only then the signal's
    // old handler.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }

private:
    rlimit old_{};
    void (*old_signal_)(int) = nullptr;
};

// A large member is written on a helper thread while it is decompressed: a wrong checksum,
// compressed data cut short or damaged, data that ends before the declared size, or a
// write that fails leave nothing under its name (an older file there stays), report the
// error for it, and the other members still land whole.
TEST_F(ExtractJob, ALargeMemberThatFailsLeavesNothingUnderItsNameAndTheOthersLand) {
    const std::string good = numbered_lines(5 << 19);  // 2.5 MiB, also written by a helper
    // 3 MiB of lines and a marker of 22 bytes at the very end. A change in the marker can show
    // only in the checksum, after nearly all of the member has been handed on for writing.
    const std::string big = numbered_lines(3 << 20) + "MARK-OF-THE-BIG-MEMBER";
    write_file(tmp_ / "src/1good.bin", good);
    write_file(tmp_ / "src/2big.bin", big);
    write_file(tmp_ / "src/3after.txt", "after");
    // The same three files twice, deflated and stored. The large one stands in the middle, so the
    // members before and after it show that its failure stays its own.
    run_in(tmp_ / "src", {"zip", "-q", "-6", "../deflated.zip", "1good.bin", "2big.bin", "3after.txt"});
    run_in(tmp_ / "src", {"zip", "-q", "-0", "../stored.zip", "1good.bin", "2big.bin", "3after.txt"});
    const std::string deflated = read_file(tmp_ / "deflated.zip");
    const std::string stored = read_file(tmp_ / "stored.zip");
    const MemberHeaders h = headers_of(deflated, "2big.bin");
    ASSERT_NE(h.local, std::string::npos);
    ASSERT_NE(h.central, std::string::npos);
    // The data starts after the 30 fixed bytes, the name and the extra field, whose lengths are at
    // offsets 26 and 28. They are taken from the local header because the extra field in the
    // central record can have another length.
    const std::size_t data = h.local + 30 + le(deflated, h.local + 26, 2) + le(deflated, h.local + 28, 2);
    const std::uint32_t compressed = le(deflated, h.central + 20, 4);
    // Ensures that the damage done below stays inside this member: from the middle, at least
    // 100000 bytes remain, and 4096 are overwritten.
    ASSERT_GT(compressed, 200'000u);

    const struct {
        const char* what;
        // A function rather than a string, so that each damaged copy is built only when its case
        // runs.
        std::function<std::string()> archive;
        const char* text;  // part of the error's text
        std::optional<rlim_t> file_size_limit;
    } cases[] = {
        {"a byte of the stored data changed",
         [&] {
             std::string z = stored;
             // One letter changes and the size does not, so the checksum is what reveals it.
             z[z.find("MARK-OF-THE-BIG-MEMBER")] = 'W';
             return z;
         },
         "CRC-32 mismatch", std::nullopt},
        {"the compressed data cut in half",
         [&] {
             std::string z = deflated;
             // The compressed size is halved in both headers so that they agree with each other.
             // The bytes themselves stay where they are, and the member after this one is still
             // found at its offset.
             put_le32(z, h.local + 18, compressed / 2);
             put_le32(z, h.central + 20, compressed / 2);
             return z;
         },
         "damaged", std::nullopt},
        {"a larger size declared than the data gives",
         [&] {
             std::string z = deflated;
             // Declares 3145750 + 1048576 = 4194326 bytes, 1 MiB more than the data yields, again
             // in both headers.
             const auto size = static_cast<std::uint32_t>(big.size() + (1 << 20));
             put_le32(z, h.local + 22, size);
             put_le32(z, h.central + 24, size);
             return z;
         },
         "damaged", std::nullopt},
        {"the compressed data overwritten in its middle",
         [&] {
             std::string z = deflated;
             // Which check notices this first depends on the decoder, so the case expects no
             // particular text: the empty string is found in any message.
             for (std::size_t i = 0; i < 4096; ++i) z[data + compressed / 2 + i] = static_cast<char>(0xff);
             return z;
         },
         "", std::nullopt},
        {"a write that fails past 2.75 MiB", [&] { return deflated; }, "os error 27", rlim_t{11} << 18},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path archive = tmp_ / ("case" + std::to_string(n) + ".zip");
        // The counter advances only here, so the archive and its destination carry the same
        // number.
        const fs::path dest = tmp_ / ("out" + std::to_string(n++));
        write_file(archive, c.archive());
        write_file(dest / "2big.bin", "older");
        // Declared inside the loop, so its destructor lifts the limit before the next case writes
        // its archive.
        std::optional<FileSizeLimit> limit;
        // Set after the archive and the older file are written. The limit of 2.75 MiB lies between
        // the 2.5 MiB of 1good.bin, which must still land, and the 3 MiB of 2big.bin. Error 27 is
        // EFBIG on Linux.
        if (c.file_size_limit) limit.emplace(*c.file_size_limit);
        const JobMessages m = extract(archive, dest);
        ASSERT_EQ(m.errors().size(), 1u);
        EXPECT_EQ(m.errors()[0].path, dest / "2big.bin");
        EXPECT_NE(m.errors()[0].error.find(c.text), std::string::npos) << m.errors()[0].error;
        EXPECT_EQ(m.finished().files_done, 2u);
        EXPECT_EQ(m.finished().error_count, 1u);
        EXPECT_EQ(read_file(dest / "2big.bin"), "older");
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
        EXPECT_TRUE(read_file(dest / "1good.bin") == good);
        EXPECT_EQ(read_file(dest / "3after.txt"), "after");
        fs::remove(dest / "2big.bin");
        // The second run has no older file to keep and is still under the limit, if the case has
        // one.
        EXPECT_EQ(extract(archive, dest).errors().size(), 1u);
        EXPECT_FALSE(fs::exists(dest / "2big.bin"));
        EXPECT_TRUE(test::no_temporaries(dest));
    }
}

// A member whose writing ends by a throw (here the test's hook, called after the first
// piece: on the writing helper for a large member, on the worker for a small one) fails
// alone and leaves nothing under its name.
TEST_F(ExtractJob, AWriteEndedByAThrowFailsItsMemberAloneAndLeavesNothing) {
    write_file(tmp_ / "src/big.bin", numbered_lines(3 << 20));
    write_file(tmp_ / "src/small.txt", "small");
    run_in(tmp_ / "src", {"zip", "-q", "../two.zip", "big.bin", "small.txt"});
    // Atomic because the hook runs on the helper thread for one member and on the worker for the
    // other.
    std::atomic<int> calls = 0;
    const JobMessages m = extract(tmp_ / "two.zip", tmp_ / "out", [&](tf::Sender<zembops::JobControl>&) {
        // A throw ends the writing of its member, so each of the two members uses up exactly one
        // of the two throws.
        if (calls++ < 2) throw std::runtime_error("stopped by the test");
    });
    ASSERT_EQ(m.errors().size(), 2u);
    // The error has a fixed text; the text of the exception is not passed on.
    for (const auto& e : m.errors()) EXPECT_EQ(e.error, "the write was interrupted");
    EXPECT_EQ(m.finished().files_done, 0u);
    EXPECT_FALSE(fs::exists(tmp_ / "out/big.bin"));
    EXPECT_FALSE(fs::exists(tmp_ / "out/small.txt"));
    EXPECT_TRUE(test::no_temporaries(tmp_ / "out"));
}

// A cancel takes effect between entries: the one being written is finished whole, the later ones
// are not started, and the job ends with Cancelled in place of Finished.
TEST_F(ExtractJob, ACancelDuringALargeEntryCompletesItThenCancelledIsLast) {
    const std::string big(3 << 20, 'q');
    write_file(tmp_ / "src/1big.bin", big);
    write_file(tmp_ / "src/2small.txt", "small");
    write_file(tmp_ / "src/3later.txt", "later");
    // The zip holds the first two files only; 3later.txt is in the 7z alone.
    run_in(tmp_ / "src", {"zip", "-q", "../big.zip", "1big.bin", "2small.txt"});
    // Not solid, so each file is compressed on its own.
    const fs::path nonsolid = test::make_7z(tmp_ / "big.7z", tmp_ / "src", false);
    for (const fs::path& archive : {tmp_ / "big.zip", nonsolid}) {
        const fs::path dest = tmp_ / ("out-" + archive.extension().string().substr(1));
        std::atomic<int> calls = 0;  // members are written on several threads
        const JobMessages m = extract(archive, dest, [&](tf::Sender<zembops::JobControl>& c) {
            // Only the first call sends the cancel, while the large file is still being written.
            if (calls++ == 0) c.send(zembops::ctl::Cancel{});
        });
        EXPECT_EQ(read_file(dest / "1big.bin"), big) << archive;
        EXPECT_FALSE(fs::exists(dest / "2small.txt")) << archive;
        EXPECT_FALSE(fs::exists(dest / "3later.txt")) << archive;
        EXPECT_TRUE(m.last_is<test::zm::Cancelled>()) << archive;
        EXPECT_TRUE(m.of<test::zm::Finished>().empty());
        // The large entry is the only one that reports progress.
        EXPECT_EQ(m.progress().size(), 1u);
    }
}

// The messages in the fourth argument control the job from its start, so the pause is met before
// the first entry and the outcome does not depend on timing.
TEST_F(ExtractJob, PauseHoldsBetweenEntriesUntilResumeAndCancelWhilePausedStops) {
    make_zip(tmp_ / "two.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    // Paused before the first entry, then released: everything is written.
    const JobMessages resumed = extract(tmp_ / "two.zip", tmp_ / "r", {},
                                        {zembops::ctl::Pause{}, zembops::ctl::Skip{}, zembops::ctl::Resume{}});
    // The Skip sent during the pause neither releases the job nor drops a file: both are written
    // after the Resume.
    EXPECT_EQ(resumed.finished().files_done, 2u);
    // Paused, then cancelled while paused: nothing is written.
    const JobMessages stopped =
        extract(tmp_ / "two.zip", tmp_ / "c", {}, {zembops::ctl::Pause{}, zembops::ctl::Cancel{}});
    EXPECT_TRUE(stopped.last_is<test::zm::Cancelled>());
    EXPECT_FALSE(fs::exists(tmp_ / "c/a.txt"));
}

TEST_F(ExtractJob, TheQueuedStartRunsTheWorkerOnItsOwnThread) {
    make_zip(tmp_ / "two.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    // The first call only builds the start function; the second pair of parentheses runs it and
    // gives the handle with the title and the message channel.
    zembops::JobHandle h = start_fn_extract_entries(tmp_ / "two.zip", tmp_ / "out")();
    EXPECT_EQ(h.title, "Extraction in progress");
    JobMessages m;
    zembops::JobMessage msg;
    while (h.messages.recv(msg) == tf::RecvStatus::Value) m.all.push_back(msg);
    // The loop above ends once the channel gives no further value, so the finish message has been
    // collected and the files can be read without waiting.
    EXPECT_EQ(m.finished().files_done, 2u);
    EXPECT_EQ(read_file(tmp_ / "out/b.txt"), "b");
}

TEST_F(ExtractJob, AZipLinkEntryBecomesAFileHoldingItsTarget) {
    fs::create_directories(tmp_ / "src");
    // The target lies outside the destination and serves only as text; the test never needs its
    // content.
    fs::create_symlink("/etc/passwd", tmp_ / "src/link");
    // With -y zip stores the link itself, with the target path as its data, instead of the file it
    // points to.
    run_in(tmp_ / "src", {"zip", "-q", "-y", "../link.zip", "link"});
    const JobMessages m = extract(tmp_ / "link.zip", tmp_ / "out");
    EXPECT_EQ(m.finished().files_done, 1u);
    EXPECT_FALSE(test::is_symlink(tmp_ / "out/link"));
    // Reading through a real link would give the content of the target; here the file holds just
    // the path.
    EXPECT_EQ(read_file(tmp_ / "out/link"), "/etc/passwd");
}

}  // namespace
}  // namespace tf
