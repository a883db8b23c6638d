// Saved passwords sealed under a key file of the account, the Linux form (the Windows
// build seals them with the system's data-protection service): the key file's making, its
// mode and kind, what does not open, the cipher library's absence, and a form filled from a
// favorite.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <openssl/crypto.h>

#include <filesystem>
#include <optional>
#include <string>

#include "remote/connect_form.h"
#include "remote/password_protect.h"
#include "support/files.h"
#include "support/library_file_guard.h"
#include "support/temp_dir.h"
#include "zembops/checksum/libcrypto_loader.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

class SealedPasswords : public ::testing::Test {
protected:
    void SetUp() override {
        const char* v = std::getenv("XDG_DATA_HOME");
        saved_ = v ? std::optional<std::string>(v) : std::nullopt;
        ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    }
    void TearDown() override {
        if (saved_) ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
    }
    test::TempDir dir_;
    std::optional<std::string> saved_;
};

std::uint32_t mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST_F(SealedPasswords, RoundTripUnderAPrivateKeyFile) {
    const std::string password = "p\xC3\xA4ss w=rd";
    auto sealed = protect_password(password);
    ASSERT_TRUE(sealed.has_value());
    const fs::path key = dir_.path() / "data/TarnwickFiler/TarnwickFiler/remote.key";
    EXPECT_EQ(password_key_file(), key);
    ASSERT_TRUE(fs::is_regular_file(key));
    EXPECT_EQ(fs::file_size(key), 32u);
    EXPECT_EQ(mode_of(key), 0600u);
    EXPECT_EQ(mode_of(key.parent_path()), 0700u);
    EXPECT_EQ(mode_of(key.parent_path().parent_path()), 0700u);
    EXPECT_EQ(sealed->find("ss w"), std::string::npos);
    EXPECT_EQ(sealed->size() % 4, 0u);
    EXPECT_EQ(unprotect_password(*sealed), password);
    // Two seals of one password differ (a fresh nonce each time) and both open.
    auto again = protect_password(password);
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(*again, *sealed);
    EXPECT_EQ(unprotect_password(*again), password);
    // Line breaks, blanks and '=' in the stored text are ignored.
    std::string spread = *sealed;
    spread.insert(4, " \n\t\r\f");
    EXPECT_EQ(unprotect_password(spread), password);
}

TEST_F(SealedPasswords, WhatDoesNotOpenGivesAnEmptyPassword) {
    auto sealed = protect_password("secret");
    ASSERT_TRUE(sealed.has_value());
    std::string tampered = *sealed;
    tampered[8] = tampered[8] == 'A' ? 'B' : 'A';
    // Another account or machine: another key file.
    const fs::path other_key = dir_.path() / "other/remote.key";
    const std::string cases[] = {"", "====", "not base64 !", "QUJD", tampered, sealed->substr(0, 20)};
    for (const std::string& stored : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(unprotect_password(stored), "");
    }
    EXPECT_EQ(unprotect_password_with(*sealed, other_key), "");
    EXPECT_EQ(unprotect_password(*sealed), "secret");
}

TEST_F(SealedPasswords, KeyFileOfWrongModeOrKindIsRefused) {
    const fs::path key = dir_.path() / "k/remote.key";
    auto sealed = protect_password_with("x", key);
    ASSERT_TRUE(sealed.has_value());
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(protect_password_with("x", key).has_value());
    EXPECT_EQ(unprotect_password_with(*sealed, key), "");
    EXPECT_EQ(test::read_file(key).size(), 32u);  // left alone

    const fs::path link = dir_.path() / "k/link.key";
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(key, link);
    EXPECT_FALSE(protect_password_with("x", link).has_value());
    EXPECT_EQ(unprotect_password_with(*sealed, key), "x");

    const fs::path short_key = dir_.path() / "k/short.key";
    test::write_file(short_key, "abc");
    fs::permissions(short_key, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(protect_password_with("x", short_key).has_value());
    EXPECT_EQ(test::read_file(short_key), "abc");
}

// Without the cipher library nothing is sealed or opened (the favorite keeps no password,
// the form gets none), the key file stays as it was, and a buffer is still wiped.
TEST_F(SealedPasswords, WithoutTheCipherLibraryNothingIsSealedOrOpened) {
    const fs::path key = dir_.path() / "k/remote.key";
    auto sealed = protect_password_with("secret", key);
    ASSERT_TRUE(sealed.has_value());
    const std::string key_bytes = test::read_file(key);
    {
        test::LibraryFileGuard missing(libcrypto_library(), "libtf-absent-crypto.so.3");
        EXPECT_FALSE(protect_password_with("secret", key).has_value());
        EXPECT_EQ(unprotect_password_with(*sealed, key), "");
        std::string buffer = "a password";
        OPENSSL_cleanse(buffer.data(), buffer.size());
        EXPECT_EQ(buffer, std::string(10, '\0'));
    }
    EXPECT_EQ(test::read_file(key), key_bytes);
    EXPECT_EQ(unprotect_password_with(*sealed, key), "secret");
}

TEST_F(SealedPasswords, FormFromAFavoriteOpensItsPassword) {
    RemoteFavorite fav{"u@h", RemoteProtocol::WebDav, "h", 8080, "u", "", true, protect_password("pw")};
    const ConnectForm f = connect_form_from_favorite(fav, PaneSide::Right);
    EXPECT_EQ(f.side, PaneSide::Right);
    EXPECT_EQ(f.protocol, RemoteProtocol::WebDav);
    EXPECT_EQ(f.host, "h");
    EXPECT_EQ(f.port, "8080");
    EXPECT_EQ(f.username, "u");
    EXPECT_EQ(f.root_path, "");
    EXPECT_TRUE(f.insecure_http);
    EXPECT_EQ(f.password, "pw");
    EXPECT_TRUE(f.save_as_favorite);
    EXPECT_TRUE(f.save_password);
    EXPECT_FALSE(f.connecting || f.error || f.events);

    fav.password_protected = std::nullopt;
    EXPECT_EQ(connect_form_from_favorite(fav, PaneSide::Left).password, "");
    // Sealed under another key file: the form simply has no password.
    fav.password_protected = protect_password_with("pw", dir_.path() / "elsewhere.key");
    EXPECT_EQ(connect_form_from_favorite(fav, PaneSide::Left).password, "");
}

}  // namespace
}  // namespace tf
