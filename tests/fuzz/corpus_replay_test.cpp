// The fuzz corpora of the parsers that both systems build, replayed through the fuzz
// targets' own entry points (fuzz/*_fuzz.cpp, compiled into this program here).
#include "../../fuzz/batch_rename_fuzz.cpp"
#include "../../fuzz/config_json_fuzz.cpp"
#include "../../fuzz/ffprobe_report_fuzz.cpp"
#include "../../fuzz/ftp_listing_fuzz.cpp"
#include "../../fuzz/ftp_reply_fuzz.cpp"
#include "../../fuzz/ico_image_fuzz.cpp"
#include "../../fuzz/icon_svg_fuzz.cpp"
#include "../../fuzz/known_hosts_fuzz.cpp"
#include "../../fuzz/regex_search_fuzz.cpp"
#include "../../fuzz/sevenz_archive_fuzz.cpp"
#include "../../fuzz/sha256_side_file_fuzz.cpp"
#include "../../fuzz/sort_order_fuzz.cpp"
#include "../../fuzz/text_decode_fuzz.cpp"
#include "../../fuzz/webdav_multistatus_fuzz.cpp"
#include "../../fuzz/zip_archive_fuzz.cpp"
#include "fuzz_replay.h"
#include "support/language_guard.h"

namespace tf {
namespace {

using test::replay_corpus;

// Replays each parser's stored fuzz inputs as ordinary tests, one test per target, so a failure
// names the parser concerned. Every test hands replay_corpus a corpus name and the address of the
// matching fuzz function, which the included sources define in this same program. The fixture adds
// only the interface language, set before each body runs.
class FuzzCorpus : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the guard is constructed anew
    // before every replay and destroyed after it, and no test depends on the language an earlier
    // one used.
    test::LanguageGuard english_{1};
};

// The name and the function are separate arguments that the compiler cannot match up: a new line
// that changes only one of them would still build, but feed a parser the inputs of another.
TEST_F(FuzzCorpus, ZipArchive) { replay_corpus("zip_archive", &fuzz::zip_archive); }
TEST_F(FuzzCorpus, SevenZipArchive) { replay_corpus("sevenz_archive", &fuzz::sevenz_archive); }
TEST_F(FuzzCorpus, FtpListing) { replay_corpus("ftp_listing", &fuzz::ftp_listing); }
TEST_F(FuzzCorpus, FtpReply) { replay_corpus("ftp_reply", &fuzz::ftp_reply); }
TEST_F(FuzzCorpus, WebDavMultistatus) { replay_corpus("webdav_multistatus", &fuzz::webdav_multistatus); }
TEST_F(FuzzCorpus, KnownHosts) { replay_corpus("known_hosts", &fuzz::known_hosts); }
TEST_F(FuzzCorpus, ConfigJson) { replay_corpus("config_json", &fuzz::config_json); }
TEST_F(FuzzCorpus, TextDecode) { replay_corpus("text_decode", &fuzz::text_decode); }
TEST_F(FuzzCorpus, FfprobeReport) { replay_corpus("ffprobe_report", &fuzz::ffprobe_report); }
TEST_F(FuzzCorpus, Sha256SideFile) { replay_corpus("sha256_side_file", &fuzz::sha256_side_file); }
TEST_F(FuzzCorpus, IcoImage) { replay_corpus("ico_image", &fuzz::ico_image); }
TEST_F(FuzzCorpus, IconSvg) { replay_corpus("icon_svg", &fuzz::icon_svg); }
TEST_F(FuzzCorpus, SortOrder) { replay_corpus("sort_order", &fuzz::sort_order); }
TEST_F(FuzzCorpus, RegexSearch) { replay_corpus("regex_search", &fuzz::regex_search); }
TEST_F(FuzzCorpus, BatchRename) { replay_corpus("batch_rename", &fuzz::batch_rename); }

}  // namespace
}  // namespace tf
