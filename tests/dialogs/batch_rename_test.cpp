// Batch rename computation: the case table.
#include "dialogs/batch_rename.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "util/path_compare.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// A temporary folder that also makes empty files and folders in itself.
class TempDir : public test::TempDir {
public:
    // A new empty file: one of that name must not exist yet.
    fs::path file(std::string_view name) const {
        const fs::path p = path() / path_from_utf8(name);
        EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << name;
        std::ofstream(p, std::ios::binary).flush();
        EXPECT_TRUE(fs::is_regular_file(p)) << name;
        return p;
    }
    fs::path folder(std::string_view name) const {
        const fs::path p = path() / path_from_utf8(name);
        fs::create_directory(p);
        return p;
    }
};

// A probe answering from lists, for names the disk cannot hold.
BatchRenameProbe fake_probe(std::vector<fs::path> folders = {}, std::vector<fs::path> existing = {}) {
    return BatchRenameProbe{
        [folders](const fs::path& p) {
            for (const auto& f : folders)
                if (f == p) return true;
            return false;
        },
        [existing](const fs::path& p) {
            for (const auto& f : existing)
                if (f == p) return true;
            return false;
        },
    };
}

std::vector<std::string> names(const BatchRenameState& s) {
    std::vector<std::string> out;
    for (const auto& r : s.rows) out.push_back(r.new_name);
    return out;
}
std::vector<bool> conflicts(const BatchRenameState& s) {
    std::vector<bool> out;
    for (const auto& r : s.rows) out.push_back(r.conflict);
    return out;
}

// One name through the options (fake probe: a file, no target exists).
std::string one(std::string name, const BatchRenameState& options) {
    BatchRenameState s = options;
    s.paths = {fs::path("/nowhere") / path_from_utf8(name)};
    batch_rename_compute(s, fake_probe());
    EXPECT_EQ(s.rows.size(), 1u);
    return s.rows.empty() ? std::string("<no row>") : s.rows[0].new_name;
}

BatchRenameState find_replace(std::string find, std::string replace, bool regex = false, bool case_sensitive = false) {
    BatchRenameState s;
    s.find = std::move(find);
    s.replace = std::move(replace);
    s.regular_expression = regex;
    s.case_sensitive = case_sensitive;
    return s;
}

// --- defaults and the split into name part and extension ---

TEST(BatchRename, DefaultsKeepEveryNameAndMarkNothing) {
    TempDir d;
    BatchRenameState s;
    s.paths = {d.file("a.txt"),    d.file("b"),  d.folder("my.photos"),
               d.file(".profile"), d.file("x."), d.file("archive.tar.gz")};
    batch_rename_compute(s);
    ASSERT_EQ(s.rows.size(), s.paths.size());
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
        EXPECT_EQ(s.rows[i].path, s.paths[i]);
        EXPECT_EQ(s.rows[i].new_name, s.paths[i].filename().string());
        EXPECT_FALSE(s.rows[i].conflict) << s.rows[i].new_name;
    }
}

TEST(BatchRename, FolderHasNoExtensionFileDoes) {
    TempDir d;
    BatchRenameState s = find_replace(".", "_");
    s.paths = {d.folder("my.photos"), d.file("my.photos.jpg")};
    batch_rename_compute(s);
    EXPECT_EQ(names(s), (std::vector<std::string>{"my_photos", "my_photos.jpg"}));
    EXPECT_EQ(conflicts(s), (std::vector<bool>{false, false}));
}

TEST(BatchRename, LinkToFolderIsAFolderAndUnreadableItemIsAFile) {
    TempDir d;
    d.folder("real.dir");
    fs::create_directory_symlink(d / "real.dir", d / "link.dir");
    BatchRenameState s = find_replace(".", "_");
    s.paths = {d / "link.dir", d / "gone.dir"};
    batch_rename_compute(s);
    EXPECT_EQ(names(s), (std::vector<std::string>{"link_dir", "gone.dir"}));
}

TEST(BatchRename, SplitRules) {
    BatchRenameState prefix;
    prefix.prefix = "x";
    EXPECT_EQ(one(".profile", prefix), "x.profile");  // leading dot: no extension
    EXPECT_EQ(one("noext", prefix), "xnoext");
    BatchRenameState upper;
    upper.case_mode = CaseMode::Upper;
    EXPECT_EQ(one("archive.tar.gz", upper), "ARCHIVE.TAR.gz");
    EXPECT_EQ(one("..", upper), "..");  // ".." has no extension (and is refused, below)
    EXPECT_EQ(one("...", upper), "...");
}

TEST(BatchRename, NameEndingInDotKeepsTheDot) {
    EXPECT_EQ(one("a.", BatchRenameState{}), "a.");
    BatchRenameState s;
    s.suffix = "_x";
    s.case_mode = CaseMode::Upper;
    EXPECT_EQ(one("a.", s), "A_x.");
    EXPECT_EQ(one("a.b.", s), "A.B_x.");
}

TEST(BatchRename, ExtensionIsNeverSearchedReplacedOrCaseChanged) {
    BatchRenameState s = find_replace("jpg", "png");
    s.case_mode = CaseMode::Upper;
    EXPECT_EQ(one("jpg.jpg", s), "PNG.jpg");
}

TEST(BatchRename, PhotoExampleWithEveryOption) {
    BatchRenameState s = find_replace("o", "0");
    s.case_mode = CaseMode::Upper;
    s.prefix = "2024_";
    s.numbering = true;
    s.start = 1;
    s.step = 1;
    s.digits = 3;
    s.number_position = NumberPosition::After;
    EXPECT_EQ(one("photo.jpg", s), "2024_PH0T0001.jpg");
}

// --- plain find ---

TEST(BatchRename, PlainCaseSensitive) {
    const auto s = find_replace("foo", "-", false, true);
    EXPECT_EQ(one("xFOOyfoo.txt", s), "xFOOy-.txt");
    EXPECT_EQ(one("foofoofo", s), "--fo");
    EXPECT_EQ(one("aaaa", find_replace("aa", "a", false, true)), "aa");  // no overlap, no rescan
}

TEST(BatchRename, PlainCaseInsensitive) {
    EXPECT_EQ(one("xfooYfoo", find_replace("FOO", "-")), "x-Y-");
    EXPECT_EQ(one("ÉTÉ été.txt", find_replace("été", "summer")), "summer summer.txt");
    // The letters outside the occurrences keep their case.
    EXPECT_EQ(one("AbCfooDeF", find_replace("FOO", "")), "AbCDeF");
}

TEST(BatchRename, PlainCaseInsensitiveWithLengthChangingLowerCasing) {
    // U+212A KELVIN SIGN (3 bytes) lowers to 'k' (1 byte): the spans after it still line up.
    EXPECT_EQ(one("\u212Aelvin-KELVIN-kelvin.txt", find_replace("kelvin", "x")), "x-x-x.txt");
    EXPECT_EQ(one("\u212AX-Yfoo", find_replace("FOO", "!")), "\u212AX-Y!");
    // U+0130 (2 bytes) lowers to "i" + U+0307 (3 bytes).
    EXPECT_EQ(one("\u0130xFOO", find_replace("foo", "-")), "\u0130x-");
    EXPECT_EQ(one("\u0130\u0130x", find_replace("\u0130", "-")), "--x");
    // An occurrence covering part of a character's lower-case form replaces the character.
    EXPECT_EQ(one("A\u0130b", find_replace("i", "x")), "Axb");
    // U+1E9E capital sharp s lowers to U+00DF.
    EXPECT_EQ(one("STRA\u1E9EE", find_replace("straße", "road")), "road");
}

// --- regular expressions ---

TEST(BatchRename, RegexGroupsInTheReplacement) {
    EXPECT_EQ(one("10-20.txt", find_replace("(\\d+)-(\\d+)", "$2-$1", true)), "20-10.txt");
    EXPECT_EQ(one("10-20.txt", find_replace("(\\d+)-(\\d+)", "$2x", true)), ".txt");  // group "2x"
    EXPECT_EQ(one("10-20.txt", find_replace("(\\d+)-(\\d+)", "${2}x", true)), "20x.txt");
    EXPECT_EQ(one("10-20.txt", find_replace("(\\d+)-(\\d+)", "[$0]", true)), "[10-20].txt");
    EXPECT_EQ(one("10-20.txt", find_replace("(\\d+)-(\\d+)", "$3|${9}|${}|$1", true)), "|||10.txt");
}

TEST(BatchRename, RegexNamedGroupsAndDollars) {
    EXPECT_EQ(one("ann_smith.txt", find_replace("(?<first>\\w+?)_(?P<last>\\w+)", "${last}, ${first}", true)),
              "smith, ann.txt");
    EXPECT_EQ(one("ann_smith.txt", find_replace("(?<first>\\w+?)_(?P<last>\\w+)", "$last-$first", true)),
              "smith-ann.txt");
    EXPECT_EQ(one("ann_smith.txt", find_replace("(?<first>\\w+?)_(?P<last>\\w+)", "${nope}$first", true)), "ann.txt");
    EXPECT_EQ(one("price.txt", find_replace("price", "$$5", true)), "$5.txt");
    EXPECT_EQ(one("price.txt", find_replace("price", "a$", true)), "a$.txt");      // '$' at the end
    EXPECT_EQ(one("price.txt", find_replace("price", "$-", true)), "$-.txt");      // '$' then no name
    EXPECT_EQ(one("price.txt", find_replace("(p)rice", "${1", true)), "${1.txt");  // no closing '}'
    EXPECT_EQ(one("price.txt", find_replace("(p)rice", "$$1", true)), "$1.txt");
}

TEST(BatchRename, RegexEmptyMatches) {
    EXPECT_EQ(one("photo.jpg", find_replace("^", "A_", true)), "A_photo.jpg");
    EXPECT_EQ(one("photo.jpg", find_replace("$", "_Z", true)), "photo_Z.jpg");
    // An empty match right at the end of the previous match is skipped.
    EXPECT_EQ(one("baaac", find_replace("a*", "-", true)), "-b-c-");
    EXPECT_EQ(one("ab", find_replace("", "-", true)), "ab");  // empty find: nothing to do
    EXPECT_EQ(one("ab", find_replace("(?:)", "-", true)), "-a-b-");
    EXPECT_EQ(one("été", find_replace("x*", "-", true)), "-é-t-é-");  // steps by characters
}

TEST(BatchRename, RegexThatDoesNotCompileIsPlainText) {
    EXPECT_EQ(one("a(b)(c).txt", find_replace("(", "[", true)), "a[b)[c).txt");
    EXPECT_EQ(one("A(b).txt", find_replace("a(", "x", true)), "xb).txt");  // plain, case-insensitive
    EXPECT_EQ(one("A(b).txt", find_replace("a(", "x", true, true)), "A(b).txt");
}

TEST(BatchRename, RegexCaseSensitivityAndUnicodeClasses) {
    EXPECT_EQ(one("xfooYFoo", find_replace("FOO", "-", true)), "x-Y-");
    EXPECT_EQ(one("xfooYFoo", find_replace("FOO", "-", true, true)), "xfooYFoo");
    EXPECT_EQ(one("xfooYFoo", find_replace("(?i)FOO", "-", true, true)), "x-Y-");
    EXPECT_EQ(one("ÉTÉ", find_replace("été", "x", true)), "x");
    EXPECT_EQ(one("café-bar", find_replace("\\w+", "W", true)), "W-W");  // "café" is one word
    EXPECT_EQ(one("café bar", find_replace("\\bbar\\b", "X", true)), "café X");
    EXPECT_EQ(one("a٣b", find_replace("\\d", "#", true)), "a#b");  // Arabic-Indic three
    EXPECT_EQ(one("a b\u00A0c", find_replace("\\s", "_", true)), "a_b_c");
}

TEST(BatchRename, RegexDollarOnlyAtTheVeryEnd) {
    // Names may hold a line feed; '$' does not match before a final one.
    EXPECT_EQ(one("xa\n", find_replace("a$", "B", true)), "xa\n");
    EXPECT_EQ(one("xa\n", find_replace("\\n$", "N", true)), "xaN");
    EXPECT_EQ(one("a\nb", find_replace("^b", "B", true)), "a\nb");  // not multi-line
}

TEST(BatchRename, RegexMatchLimitCountsAsNoMatch) {
    const std::string name = std::string(40, 'a') + "b";
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(one(name, find_replace("(a+)+$", "X", true)), name);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    // The matches before the one that hit the limit are kept.
    EXPECT_EQ(one("c" + name, find_replace("c|(a+)+$", "X", true)), "X" + name);
}

// --- numbering ---

TEST(BatchRename, NumberingDefaultsAfterTheName) {
    TempDir d;
    BatchRenameState s;
    s.paths = {d.file("a.txt"), d.file("b.txt")};
    s.numbering = true;
    batch_rename_compute(s);
    EXPECT_EQ(names(s), (std::vector<std::string>{"a01.txt", "b02.txt"}));
    EXPECT_EQ(conflicts(s), (std::vector<bool>{false, false}));
}

TEST(BatchRename, NumberingPaddingGrowsAndPosition) {
    BatchRenameState s;
    s.paths = {"/n/a.txt", "/n/b.txt", "/n/c"};
    s.numbering = true;
    s.start = 9;
    s.digits = 1;
    s.prefix = "p_";
    s.suffix = "_s";
    batch_rename_compute(s, fake_probe());
    EXPECT_EQ(names(s), (std::vector<std::string>{"p_a9_s.txt", "p_b10_s.txt", "p_c11_s"}));
    s.number_position = NumberPosition::Before;
    s.digits = 4;
    batch_rename_compute(s, fake_probe());
    EXPECT_EQ(names(s), (std::vector<std::string>{"p_0009a_s.txt", "p_0010b_s.txt", "p_0011c_s"}));
}

TEST(BatchRename, NumberingCountsFoldersToo) {
    TempDir d;
    BatchRenameState s;
    s.paths = {d.folder("dir"), d.file("f.txt")};
    s.numbering = true;
    s.digits = 1;
    batch_rename_compute(s);
    EXPECT_EQ(names(s), (std::vector<std::string>{"dir1", "f2.txt"}));
}

TEST(BatchRename, NumberingWrapsModulo2To64AndIsNeverCut) {
    BatchRenameState s;
    s.paths = {"/n/a", "/n/b", "/n/c"};
    s.numbering = true;
    s.start = 18446744073709551615ull;
    s.step = 1;
    s.digits = 2;
    batch_rename_compute(s, fake_probe());
    EXPECT_EQ(names(s), (std::vector<std::string>{"a18446744073709551615", "b00", "c01"}));
    s.start = 1;
    s.step = 9223372036854775808ull;  // 2^63
    batch_rename_compute(s, fake_probe());
    EXPECT_EQ(names(s), (std::vector<std::string>{"a01", "b9223372036854775809", "c01"}));
}

TEST(BatchRename, NumberingWithStepZeroGivesDuplicates) {
    BatchRenameState s = find_replace("^.*$", "img", true);
    s.paths = {"/n/a.jpg", "/n/b.jpg", "/n/c.png"};
    s.numbering = true;
    s.start = 0;
    s.step = 0;
    batch_rename_compute(s, fake_probe());
    EXPECT_EQ(names(s), (std::vector<std::string>{"img00.jpg", "img00.jpg", "img00.png"}));
    EXPECT_EQ(conflicts(s), (std::vector<bool>{true, true, false}));
}

// --- case modes ---

TEST(BatchRename, UpperUsesFullMappings) {
    BatchRenameState s;
    s.case_mode = CaseMode::Upper;
    EXPECT_EQ(one("straße.txt", s), "STRASSE.txt");
    EXPECT_EQ(one("ﬁle", s), "FILE");  // U+FB01 ligature
    EXPECT_EQ(one("émile", s), "ÉMILE");
}

TEST(BatchRename, LowerUsesFinalSigma) {
    BatchRenameState s;
    s.case_mode = CaseMode::Lower;
    EXPECT_EQ(one("ΟΔΟΣ.TXT", s), "οδος.TXT");
    EXPECT_EQ(one("ΣΑΣ ΣΑΣ", s), "σας σας");
    EXPECT_EQ(one("\u0130STANBUL", s), "i\u0307stanbul");
    EXPECT_EQ(one("Photo.JPG", s), "photo.JPG");
}

TEST(BatchRename, TitlePerCharacterOnAlphanumerics) {
    BatchRenameState s;
    s.case_mode = CaseMode::Title;
    EXPECT_EQ(one("hello_WORLD-foo bar", s), "Hello_World-Foo Bar");
    EXPECT_EQ(one("o'neil.TXT", s), "O'Neil.TXT");
    EXPECT_EQ(one("2nd PLACE", s), "2nd Place");
    EXPECT_EQ(one("ßa ÉCOLE", s), "SSa École");
    EXPECT_EQ(one("ΟΔΟΣ", s), "Οδοσ");  // per character: no final-sigma context
    EXPECT_EQ(one("x½y", s), "X½y");    // No is numeric: alphanumeric
}

TEST(BatchRename, CaseChangeAppliesToInsertedTextButNotToAffixesNumberOrExtension) {
    BatchRenameState s = find_replace("a", "zz");
    s.case_mode = CaseMode::Upper;
    s.prefix = "pre_";
    s.suffix = "_suf";
    s.numbering = true;
    s.paths = {"/n/cat.jpg"};
    batch_rename_compute(s, fake_probe());
    EXPECT_EQ(names(s), (std::vector<std::string>{"pre_CZZT01_suf.jpg"}));
    s.case_mode = CaseMode::Title;
    s.find.clear();
    s.prefix = "x-";
    batch_rename_compute(s, fake_probe());
    EXPECT_EQ(names(s), (std::vector<std::string>{"x-Cat01_suf.jpg"}));  // word start at the name part
}

// --- conflicts ---

TEST(BatchRename, CaseOnlyChangeIsNeverTestedForExistence) {
    TempDir d;
    BatchRenameState s;
    s.case_mode = CaseMode::Upper;
    s.paths = {d.file("readme.txt")};
    d.file("README.txt");  // a case-sensitive file system holds both
    batch_rename_compute(s);
    EXPECT_EQ(names(s), (std::vector<std::string>{"README.txt"}));
    EXPECT_EQ(conflicts(s), (std::vector<bool>{false}));
    s.case_mode = CaseMode::Lower;
    s.paths = {d.file("Photo.JPG")};
    batch_rename_compute(s);
    EXPECT_EQ(names(s), (std::vector<std::string>{"photo.JPG"}));
    EXPECT_EQ(conflicts(s), (std::vector<bool>{false}));
}

TEST(BatchRename, CaseOnlyDuplicatesConflictEvenUnchangedRows) {
    BatchRenameState s = find_replace("b", "A", false, true);
    s.paths = {"/n/a.txt", "/n/b.txt", "/n/c.txt"};
    batch_rename_compute(s, fake_probe());
    EXPECT_EQ(names(s), (std::vector<std::string>{"a.txt", "A.txt", "c.txt"}));
    EXPECT_EQ(conflicts(s), (std::vector<bool>{true, true, false}));
    // Simple case folding: final and medial sigma, the Kelvin sign and 'k' are one letter.
    BatchRenameState g;
    for (const char* name : {"ΟΔΟΣ.txt", "οδος.txt", "οδοσ.txt", "\u212A", "k", "ß", "ss"})
        g.paths.push_back(fs::path("/n") / path_from_utf8(name));
    batch_rename_compute(g, fake_probe());
    EXPECT_EQ(conflicts(g), (std::vector<bool>{true, true, true, true, true, false, false}));
}

TEST(BatchRename, ReportsWithTheSameNewName) {
    TempDir d;
    BatchRenameState s = find_replace("1", "2");
    s.paths = {d.file("report1.txt"), d.file("report2.txt")};
    batch_rename_compute(s);
    EXPECT_EQ(names(s), (std::vector<std::string>{"report2.txt", "report2.txt"}));
    EXPECT_EQ(conflicts(s), (std::vector<bool>{true, true}));
    s.find.clear();
    batch_rename_compute(s);
    EXPECT_EQ(conflicts(s), (std::vector<bool>{false, false}));
}

TEST(BatchRename, ExistingTargetOutsideTheBatchConflicts) {
    TempDir d;
    d.file("b.txt");
    d.folder("dir");
    // a -> b.txt (exists), x -> dir (a folder), z -> free.
    BatchRenameState t;
    t.paths = {d.file("a.txt"), d.file("x"), d.file("z.txt")};
    t.regular_expression = true;
    t.case_sensitive = true;
    t.find = "^(?:a|x)$";
    t.replace = "$0";
    batch_rename_compute(t);  // unchanged
    EXPECT_EQ(conflicts(t), (std::vector<bool>{false, false, false}));
    t.find = "^a$";
    t.replace = "b";
    batch_rename_compute(t);
    EXPECT_EQ(names(t)[0], "b.txt");
    EXPECT_TRUE(t.rows[0].conflict);
    t.find = "^x$";
    t.replace = "dir";
    batch_rename_compute(t);
    EXPECT_EQ(names(t)[1], "dir");
    EXPECT_TRUE(t.rows[1].conflict);
    t.find = "^z$";
    t.replace = "free";
    batch_rename_compute(t);
    EXPECT_EQ(names(t)[2], "free.txt");
    EXPECT_EQ(conflicts(t), (std::vector<bool>{false, false, false}));
}

// A link that points nowhere still occupies its name.
TEST(BatchRename, ADanglingLinkAtTheTargetConflicts) {
    TempDir d;
    fs::create_symlink(d / "nowhere", d / "dangling");
    BatchRenameState t = find_replace("^y$", "$0", true, true);
    t.paths = {d.file("y")};
    batch_rename_compute(t);  // unchanged
    EXPECT_EQ(conflicts(t), std::vector<bool>{false});
    t.replace = "dangling";
    batch_rename_compute(t);
    EXPECT_EQ(names(t)[0], "dangling");
    EXPECT_TRUE(t.rows[0].conflict);
}

TEST(BatchRename, ExistenceIsReadAtEachComputation) {
    TempDir d;
    BatchRenameState s = find_replace("a", "b");
    s.paths = {d.file("a.txt")};
    batch_rename_compute(s);
    EXPECT_FALSE(s.rows[0].conflict);
    d.file("b.txt");
    EXPECT_FALSE(s.rows[0].conflict);  // nothing is watched
    batch_rename_compute(s);
    EXPECT_TRUE(s.rows[0].conflict);
}

TEST(BatchRename, SwapOfTwoItemsIsComputedWithoutConflict) {
    TempDir d;
    // f2 -> f1 and f1 -> f2: both targets exist but are items of the batch, which the
    // apply moves through temporary names first.
    BatchRenameState s = find_replace("\\d", "", true);
    s.paths = {d.file("f2.txt"), d.file("f1.txt")};
    s.numbering = true;
    s.digits = 1;
    batch_rename_compute(s);
    EXPECT_EQ(names(s), (std::vector<std::string>{"f1.txt", "f2.txt"}));
    EXPECT_EQ(conflicts(s), (std::vector<bool>{false, false}));
}

TEST(BatchRename, ChainThroughTheBatch) {
    TempDir d;
    // n1 -> n2 and n2 -> n3: the first target is an item of the batch that moves away.
    BatchRenameState c = find_replace("^.*$", "n", true);
    c.numbering = true;
    c.digits = 1;
    c.start = 2;
    c.paths = {d.file("n1"), d.file("n2")};
    batch_rename_compute(c);
    EXPECT_EQ(names(c), (std::vector<std::string>{"n2", "n3"}));
    EXPECT_EQ(conflicts(c), (std::vector<bool>{false, false}));
    d.file("n3");  // now the end of the chain is occupied by an item outside the batch
    batch_rename_compute(c);
    EXPECT_EQ(conflicts(c), (std::vector<bool>{false, true}));
}

TEST(BatchRename, NamesThatWouldLeaveTheFolderConflict) {
    TempDir d;
    const fs::path a = d.file("ab.txt");
    auto with = [&](std::string replace) {
        BatchRenameState s = find_replace("ab", std::move(replace));
        s.paths = {a};
        batch_rename_compute(s);
        return s.rows.at(0);
    };
    EXPECT_TRUE(with("x/y").conflict);
    EXPECT_EQ(with("x/y").new_name, "x/y.txt");
    EXPECT_TRUE(with("../up").conflict);
    EXPECT_TRUE(with(std::string("x\0y", 3)).conflict);
    // '\' separates on a system of drives, where ':' names a stream of another file and
    // CON a device; elsewhere all three are names like any other.
    const bool drives = kLocalPathSyntax == PathSyntax::Drive;
    for (const char* replace : {"x\\y", "x:y", "CON", "nul"}) {
        SCOPED_TRACE(replace);
        EXPECT_EQ(with(replace).conflict, drives);
        EXPECT_EQ(with(replace).new_name, std::string(replace) + ".txt");
    }
}

// Names that come out as "." or "..": "ab." is a name of its own where the system keeps a
// name's last dot (Win32 trims it).
TEST(BatchRename, NamesOfDotsOnlyConflict) {
    TempDir d;
    BatchRenameState dots = find_replace("ab", "");
    dots.paths = {d.file("ab"), d.file("ab."), d.file(".ab")};
    dots.suffix = ".";
    batch_rename_compute(dots);
    EXPECT_EQ(names(dots), (std::vector<std::string>{".", "..", ".."}));
    EXPECT_EQ(conflicts(dots), (std::vector<bool>{true, true, true}));
}

TEST(BatchRename, EmptyNameConflicts) {
    BatchRenameState s = find_replace("abc", "");
    s.paths = {"/n/abc", "/"};
    batch_rename_compute(s, fake_probe());
    EXPECT_EQ(names(s), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(conflicts(s), (std::vector<bool>{true, true}));
    BatchRenameState root;
    root.prefix = "x";
    root.paths = {"/"};  // no last component: nothing to rename
    batch_rename_compute(root, fake_probe());
    EXPECT_EQ(names(root), (std::vector<std::string>{"x"}));
    EXPECT_TRUE(root.rows[0].conflict);
}

TEST(BatchRename, InvalidUnicodeNamesUseReplacementCharacters) {
    TempDir d;
    BatchRenameState s;
    s.paths = {d.file("bad\xFF.txt")};
    batch_rename_compute(s);
    EXPECT_EQ(names(s), (std::vector<std::string>{"bad\uFFFD.txt"}));
    EXPECT_FALSE(s.rows[0].conflict);
    s.case_mode = CaseMode::Upper;
    batch_rename_compute(s);
    EXPECT_EQ(names(s), (std::vector<std::string>{"BAD\uFFFD.txt"}));
}

TEST(BatchRename, VirtualPathsAreNotAskedAndRefuseBackslash) {
    BatchRenameState s = find_replace(".", "_");
    s.paths = {"\\REMOTE\\ftp\\host_21\\my.photos.jpg"};
    batch_rename_compute(s);
    EXPECT_EQ(names(s), (std::vector<std::string>{"my_photos.jpg"}));
    EXPECT_FALSE(s.rows[0].conflict);
    s.replace = "\\";
    batch_rename_compute(s);
    EXPECT_TRUE(s.rows[0].conflict);
}

TEST(BatchRename, RowsAreReplacedAndFollowThePaths) {
    BatchRenameState s;
    s.paths = {"/n/a", "/n/b", "/n/c"};
    batch_rename_compute(s, fake_probe());
    ASSERT_EQ(s.rows.size(), 3u);
    s.paths = {"/n/z"};
    batch_rename_compute(s, fake_probe());
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0].path, fs::path("/n/z"));
    s.paths.clear();
    batch_rename_compute(s, fake_probe());
    EXPECT_TRUE(s.rows.empty());
}

// --- the preview off the frame: past the budget on one worker ---

// Restores the preview's frame budget on leaving.
class PreviewBudget {
public:
    explicit PreviewBudget(std::chrono::milliseconds b) : saved_(batch_rename_preview_budget()) {
        set_batch_rename_preview_budget(b);
    }
    ~PreviewBudget() { set_batch_rename_preview_budget(saved_); }

private:
    std::chrono::milliseconds saved_;
};

// A probe whose first question waits until opened, counting every question; it tells
// when every copy of it (those the workers hold too) is gone.
struct GatedProbe {
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
        bool first = true;
        std::atomic<int> questions{0};
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    BatchRenameProbe probe() const {
        auto sh = shared;
        return BatchRenameProbe{[sh](const fs::path&) {
                                    ++sh->questions;
                                    std::unique_lock lock(sh->m);
                                    if (sh->first) {
                                        sh->first = false;
                                        sh->cv.wait(lock, [&] { return sh->open; });
                                    }
                                    return false;
                                },
                                [sh](const fs::path&) { return false; }};
    }
    void open_gate() {
        std::lock_guard lock(shared->m);
        shared->open = true;
        shared->cv.notify_all();
    }
};

bool take_until_current(BatchRenameState& s) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!batch_rename_preview_current(s)) {
        batch_rename_take_preview(s);
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(BatchRenamePreview, WithinTheBudgetTheRowsAreCurrentAtOnce) {
    PreviewBudget budget(std::chrono::seconds(60));
    BatchRenameState s;
    s.paths = {"/nowhere/a.txt", "/nowhere/b.txt"};
    batch_rename_compute(s, fake_probe());
    s.prefix = "x-";
    batch_rename_options_changed(s, fake_probe());
    EXPECT_TRUE(batch_rename_preview_current(s));
    EXPECT_EQ(names(s), (std::vector<std::string>{"x-a.txt", "x-b.txt"}));
}

TEST(BatchRenamePreview, PastTheBudgetANewerEditCancelsTheOlderRunAndItsRowsWin) {
    PreviewBudget budget(std::chrono::milliseconds(0));
    BatchRenameState s;
    for (int i = 0; i < 200; ++i) s.paths.push_back(fs::path("/nowhere") / ("f" + std::to_string(i) + ".txt"));
    batch_rename_compute(s, fake_probe());
    std::weak_ptr<GatedProbe::Shared> alive;
    int questions = 0;
    {
        GatedProbe gate;
        alive = gate.shared;
        s.prefix = "old-";
        batch_rename_options_changed(s, gate.probe());  // held at its first name
        EXPECT_FALSE(batch_rename_preview_current(s));
        EXPECT_EQ(s.rows[0].new_name, "f0.txt");  // the rows shown are the older ones
        s.prefix = "new-";
        batch_rename_options_changed(s, gate.probe());
        gate.open_gate();
        ASSERT_TRUE(take_until_current(s));
        EXPECT_EQ(s.rows[0].new_name, "new-f0.txt");
        EXPECT_EQ(s.rows[199].new_name, "new-f199.txt");
        // Both workers end: then every copy of the probe is gone.
        auto shared = gate.shared;
        gate.shared.reset();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (shared.use_count() > 1 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(shared.use_count(), 1);
        questions = shared->questions.load();
    }
    EXPECT_TRUE(alive.expired());
    // The newer run asked about every name; the cancelled one stopped after its first.
    EXPECT_LE(questions, 200 + 2);
    EXPECT_GE(questions, 200);
}

// A change whose last whole computation outran the budget goes to the worker at once,
// without first spending the budget in the call; one that fit is computed in the call.
// The budget is wide enough for the quick computation on a loaded machine under Wine; the
// slow one outruns it whatever the load, each of its questions waiting at least 11 ms.
TEST(BatchRenamePreview, AComputationPastTheBudgetSendsTheNextChangeStraightToTheWorker) {
    PreviewBudget budget(std::chrono::milliseconds(1000));
    BatchRenameState s;
    for (int i = 0; i < 100; ++i) s.paths.push_back(fs::path("/nowhere") / ("f" + std::to_string(i) + ".txt"));
    const BatchRenameProbe slow{[](const fs::path&) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(11));
                                    return false;
                                },
                                [](const fs::path&) { return false; }};
    batch_rename_compute(s, slow);  // over 1.1 s
    const auto caller = std::this_thread::get_id();
    auto asked_here = std::make_shared<std::atomic<int>>(0);
    const BatchRenameProbe counting{[caller, asked_here](const fs::path&) {
                                        if (std::this_thread::get_id() == caller) ++*asked_here;
                                        return false;
                                    },
                                    [](const fs::path&) { return false; }};
    s.prefix = "x-";
    batch_rename_options_changed(s, counting);
    EXPECT_EQ(asked_here->load(), 0);
    ASSERT_TRUE(take_until_current(s));
    EXPECT_EQ(s.rows[99].new_name, "x-f99.txt");
    // That one took far less than the budget: the next change is computed in the call.
    s.prefix = "y-";
    batch_rename_options_changed(s, counting);
    EXPECT_TRUE(batch_rename_preview_current(s));
    EXPECT_EQ(asked_here->load(), 100);
    EXPECT_EQ(s.rows[0].new_name, "y-f0.txt");
}

// The workers read one shared copy of the paths, made again when the paths changed.
TEST(BatchRenamePreview, TheWorkerListsThePathsAsTheyAreAtTheChange) {
    PreviewBudget budget(std::chrono::milliseconds(0));
    BatchRenameState s;
    s.paths = {"/nowhere/a.txt"};
    batch_rename_compute(s, fake_probe());
    s.prefix = "x-";
    batch_rename_options_changed(s, fake_probe());
    ASSERT_TRUE(take_until_current(s));
    EXPECT_EQ(names(s), (std::vector<std::string>{"x-a.txt"}));
    s.paths = {"/nowhere/b.txt", "/nowhere/c.txt"};
    s.prefix = "y-";
    batch_rename_options_changed(s, fake_probe());
    ASSERT_TRUE(take_until_current(s));
    EXPECT_EQ(names(s), (std::vector<std::string>{"y-b.txt", "y-c.txt"}));
    EXPECT_EQ(s.paths.size(), 2u);  // the state keeps its own
}

TEST(BatchRenamePreview, RowsForOlderOptionsAreNeverInstalled) {
    PreviewBudget budget(std::chrono::milliseconds(0));
    BatchRenameState s;
    s.paths = {"/nowhere/a.txt"};
    batch_rename_compute(s, fake_probe());
    s.suffix = "-1";
    batch_rename_options_changed(s, fake_probe());
    // A synchronous computation for newer options overtakes the worker's.
    s.suffix = "-2";
    batch_rename_compute(s, fake_probe());
    EXPECT_TRUE(batch_rename_preview_current(s));
    for (int i = 0; i < 50; ++i) batch_rename_take_preview(s);
    EXPECT_EQ(names(s), (std::vector<std::string>{"a-2.txt"}));
}

}  // namespace
}  // namespace tf
