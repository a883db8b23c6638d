// Shell icon textures on the fixture icon theme (tests/data/icons): the Linux build's icons
// come from the freedesktop MIME database and icon themes found through the XDG variables.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/linux/icon_theme.h"
#include "platform/shell_icons.h"
#include "platform/thread.h"
#include "views/file_icons.h"
#include "views_support.h"

namespace tf {
namespace {

class ShellIcons : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tf-shellicons-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        home_ = tmpl;
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", views_test::fixture_share().c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }
    std::filesystem::path theme(std::string_view rel) const {
        return views_test::fixture_share() / "icons" / std::string(rel);
    }
    views_test::ScopedEnvVars env_{{"XDG_DATA_HOME", "XDG_DATA_DIRS"}};
    std::filesystem::path home_;
    ui::test::FakeTextureFactory textures_;
};

TEST_F(ShellIcons, MimeTypesByGlobs) {
    EXPECT_EQ(platform::mime_type_for_name("fichier.txt"), "text/plain");  // weight 50 beats 10
    EXPECT_EQ(platform::mime_type_for_name("fichier.TXT"), "text/plain");  // case ignored
    EXPECT_EQ(platform::mime_type_for_name("fichier.c"), "text/x-csrc");
    EXPECT_EQ(platform::mime_type_for_name("fichier.C"), std::nullopt);   // a case-sensitive glob
    EXPECT_EQ(platform::mime_type_for_name("fichier.gz"), std::nullopt);  // *.tar.gz needs .tar
    EXPECT_EQ(platform::mime_type_for_name("fichier.tar.gz"), "application/x-compressed-tar");
    EXPECT_EQ(platform::mime_type_for_name("fichier"), std::nullopt);
    EXPECT_EQ(platform::icon_names_for_mime(std::string("application/pdf")),
              (std::vector<std::string>{"application-pdf", "x-office-document", "text-x-generic"}));
    EXPECT_EQ(platform::icon_names_for_mime(std::string("text/x-special")),
              (std::vector<std::string>{"special-icon", "text-x-special", "text-x-generic"}));
    EXPECT_EQ(platform::icon_names_for_mime(std::string("audio/ogg")),
              (std::vector<std::string>{"audio-ogg", "audio-x-generic", "text-x-generic"}));
    EXPECT_EQ(platform::icon_names_for_mime(std::nullopt), (std::vector<std::string>{"text-x-generic"}));
}

TEST_F(ShellIcons, FilesFromTheThemeChain) {
    EXPECT_EQ(platform::shell_icon_file("dossier", true, false), theme("Adwaita/16x16/places/folder.png"));
    EXPECT_EQ(platform::shell_icon_file("dossier", true, true), theme("Adwaita/48x48/places/folder.png"));
    EXPECT_EQ(platform::shell_icon_file("fichier.txt", false, true), theme("Adwaita/48x48/mimetypes/text-plain.png"));
    // Only hicolor has the generic icon of PDF, at 48 only: the nearest size for 16.
    EXPECT_EQ(platform::shell_icon_file("fichier.pdf", false, false),
              theme("hicolor/48x48/mimetypes/x-office-document.png"));
    // An unknown extension still gets the generic file icon.
    EXPECT_EQ(platform::shell_icon_file("fichier.zzz", false, false),
              theme("Adwaita/16x16/mimetypes/text-x-generic.png"));
    EXPECT_EQ(platform::shell_icon_file("fichier", false, false), theme("Adwaita/16x16/mimetypes/text-x-generic.png"));
}

// The themes read on a worker: a lookup made while it reads waits for it and gets the
// file a lookup without it gets; once it is done, every theme folder is known, so lookups
// no longer need the folders on the disk (they are removed here to show it).
TEST_F(ShellIcons, ThemesPreparedOnAWorkerGiveTheSameFiles) {
    const std::filesystem::path share = home_ / "share";
    std::filesystem::copy(views_test::fixture_share(), share, std::filesystem::copy_options::recursive);
    ::setenv("XDG_DATA_DIRS", share.c_str(), 1);
    const auto icon = [&](std::string_view rel) { return share / "icons" / std::string(rel); };
    auto worker = platform::ScopedThread::start([] { platform::prepare_shell_icons(); });
    ASSERT_TRUE(worker.has_value());
    EXPECT_EQ(platform::shell_icon_file("dossier", true, false), icon("Adwaita/16x16/places/folder.png"));
    worker->join();
    std::filesystem::remove_all(share / "icons");
    struct Case {
        const char* name;
        bool is_dir, large;
        const char* want;
    };
    for (const Case& c : {Case{"dossier", true, true, "Adwaita/48x48/places/folder.png"},
                          Case{"fichier.txt", false, true, "Adwaita/48x48/mimetypes/text-plain.png"},
                          Case{"fichier.pdf", false, false, "hicolor/48x48/mimetypes/x-office-document.png"},
                          Case{"fichier.zzz", false, false, "Adwaita/16x16/mimetypes/text-x-generic.png"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::shell_icon_file(c.name, c.is_dir, c.large), icon(c.want));
    }
}

TEST_F(ShellIcons, NoThemeGivesNothing) {
    ::setenv("XDG_DATA_DIRS", (home_ / "nothing").c_str(), 1);
    EXPECT_EQ(platform::shell_icon_file("fichier.txt", false, false), std::nullopt);
    IconCache cache;
    EXPECT_EQ(shell_icon_texture(cache, false, "txt", false), std::nullopt);
    EXPECT_TRUE(cache.entries.contains("file.txt"));
}

TEST_F(ShellIcons, OneLookupPerKeyForTenThousandFiles) {
    IconCache cache;
    for (int i = 0; i < 10000; ++i) {
        auto small = shell_icon_texture(cache, false, "txt", false);
        ASSERT_TRUE(small.has_value());
        EXPECT_EQ(small->width, 16);
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(shell_icon_texture(cache, true, "", false));
    EXPECT_EQ(cache.shell_lookups, 2u);
    ASSERT_EQ(textures_.created.size(), 2u);
    EXPECT_EQ(textures_.created[0].label, "file.txt");
    EXPECT_EQ(textures_.created[1].label, "folder");
    // The large sizes are keys of their own.
    auto large = shell_icon_texture(cache, false, "txt", true);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width, 48);
    EXPECT_EQ(textures_.created.back().label, "file.txt@large");
    EXPECT_EQ(cache.shell_lookups, 3u);
}

TEST_F(ShellIcons, CapitalsShareTheLowerCaseKey) {
    IconCache cache;
    auto a = shell_icon_texture(cache, false, "PDF", false);
    auto b = shell_icon_texture(cache, false, "pdf", false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->texture, b->texture);
    EXPECT_EQ(cache.shell_lookups, 1u);
    EXPECT_TRUE(cache.entries.contains("file.pdf"));
    EXPECT_EQ(a->width, 48);  // the nearest size the theme has
}

TEST_F(ShellIcons, AlphaRuleOnTextures) {
    IconCache cache;
    ASSERT_TRUE(shell_icon_texture(cache, false, "png", false));  // all alpha 0 in the file
    ASSERT_TRUE(shell_icon_texture(cache, false, "txt", false));  // alpha 200
    ASSERT_EQ(textures_.created.size(), 2u);
    EXPECT_EQ(textures_.created[0].alpha(3, 3), 255);
    EXPECT_EQ(textures_.created[0].opaque_pixels(), 16 * 16);
    EXPECT_EQ(textures_.created[1].alpha(3, 3), 200);
}

TEST_F(ShellIcons, AFailureIsKeptForTheRun) {
    IconCache cache;
    EXPECT_EQ(shell_icon_texture(cache, false, "broken", false), std::nullopt);  // not a PNG
    EXPECT_EQ(shell_icon_texture(cache, false, "broken", false), std::nullopt);
    EXPECT_EQ(cache.shell_lookups, 1u);
    EXPECT_TRUE(textures_.created.empty());
}

TEST_F(ShellIcons, AnotherTextureFactoryForgetsTheTextures) {
    IconCache cache;
    ASSERT_TRUE(shell_icon_texture(cache, true, "", false));
    {
        ui::test::FakeTextureFactory other;
        ASSERT_TRUE(shell_icon_texture(cache, true, "", false));
        EXPECT_EQ(other.created.size(), 1u);
    }
}

}  // namespace
}  // namespace tf
