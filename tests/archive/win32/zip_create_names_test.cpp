// Zip creation shows paths as Windows writes them: the sources found below a chosen folder
// (the job's errors name them) and the entry named by a duplicate-name error use '\'.
#include <gtest/gtest.h>

#include "archive/zip_create_job.h"
#include "archive/zip_writer.h"
#include "support/files.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

TEST(ZipCreateNames, SourcesAndEntryNamesInErrorsUseBackslashes) {
    test::LanguageGuard english{1};
    test::TempDir t;
    test::write_file(t.path() / "pick" / "sub" / "deeper" / "x.txt", "x");
    const std::vector<ZipPlanItem> plan = plan_zip_items({t.path() / "pick"});
    bool found = false;
    for (const ZipPlanItem& item : plan) {
        const std::string below = path_utf8(item.source).substr(path_utf8(t.path()).size());
        EXPECT_EQ(below.find('/'), std::string::npos) << below;
        EXPECT_EQ(item.name.find('\\'), std::string::npos) << item.name;  // entries keep '/'
        found = found || item.name == "pick/sub/deeper/x.txt";
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(zip_duplicate_name_text("pick/sub/x.txt"), "name already in the archive: pick\\sub\\x.txt");
}

}  // namespace
}  // namespace tf
