// Saved passwords on Windows: the stored text is the Base64 of the data-protection service's
// blob of the password's UTF-8 bytes (CryptProtectData for the current user, without a
// description, extra entropy or a prompt), so a favorite sealed by the service opens here,
// one sealed here opens with the service alone, and what does not open leaves the form's
// password empty.
#include <windows.h>

#include <dpapi.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/data_protection.h"
#include "remote/connect_form.h"
#include "remote/password_protect.h"
#include "util/base64.h"

namespace tf {
namespace {

DATA_BLOB blob_of(const std::string& bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

std::string taken(DATA_BLOB& out) {
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::LocalFree(out.pbData);
    return bytes;
}

// The stored text of `plain` as the service seals it, `entropy` given or not.
std::string sealed_by_the_service(const std::string& plain, const std::string* entropy = nullptr) {
    DATA_BLOB in = blob_of(plain);
    DATA_BLOB extra = entropy ? blob_of(*entropy) : DATA_BLOB{};
    DATA_BLOB out{};
    EXPECT_TRUE(::CryptProtectData(&in, nullptr, entropy ? &extra : nullptr, nullptr, nullptr,
                                   CRYPTPROTECT_UI_FORBIDDEN, &out));
    return base64_encode(taken(out));
}

// The bytes the service opens from a stored text without entropy; nullopt when it refuses.
std::optional<std::string> opened_by_the_service(const std::string& stored) {
    auto blob = base64_decode(stored);
    if (!blob) return std::nullopt;
    DATA_BLOB in = blob_of(*blob);
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return taken(out);
}

RemoteFavorite favorite_with(std::optional<std::string> stored) {
    return RemoteFavorite{"bob@h", RemoteProtocol::Sftp, "h", 22, "bob", "/", false, std::move(stored)};
}

// Accented, CJK and astral letters, a blank and an '='.
const std::string kPassword = "p\xC3\xA4ss w=rd \xE5\xAF\x86\xE7\xA0\x81 \xF0\x9D\x84\x9E";

TEST(SealedPasswordsWin32, TheStoredTextIsTheServicesBlobOfTheUtf8Bytes) {
    auto stored = protect_password(kPassword);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->find("ss w"), std::string::npos);
    EXPECT_EQ(stored->size() % 4, 0u);  // padded Base64
    EXPECT_EQ(opened_by_the_service(*stored), kPassword);
    EXPECT_EQ(unprotect_password(*stored), kPassword);
    // Two seals of one password differ, and both open.
    auto again = protect_password(kPassword);
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(*again, *stored);
    EXPECT_EQ(unprotect_password(*again), kPassword);
}

TEST(SealedPasswordsWin32, AFavoriteReadsBackItsPasswordOrNone) {
    const std::string by_service = sealed_by_the_service(kPassword);
    std::string spread = by_service;
    spread.insert(8, " \r\n\t\f");
    std::string damaged = *base64_decode(by_service);
    damaged[damaged.size() - 1] = static_cast<char>(damaged.back() ^ 0x5a);
    const std::string entropy = "extra";
    const std::string invalid_utf8 = base64_encode(*platform::protect_for_user("\xC3\x28 x"));
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::string password;
    };
    const Case cases[] = {
        {"sealed here", protect_password(kPassword), kPassword},
        {"sealed by the service", by_service, kPassword},
        {"blanks and line ends in the text", spread, kPassword},
        {"none kept", std::nullopt, ""},
        {"empty", std::string(), ""},
        {"not Base64", std::string("not base64 !"), ""},
        {"a damaged blob", base64_encode(damaged), ""},
        {"sealed with extra entropy", sealed_by_the_service(kPassword, &entropy), ""},
        {"bytes that are not UTF-8", invalid_utf8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectForm form = connect_form_from_favorite(favorite_with(c.stored), PaneSide::Left);
        EXPECT_EQ(form.password, c.password);
        EXPECT_EQ(form.username, "bob");
    }
}

// A blob naming a master key this account does not have, as a favorite sealed by another
// user does. Windows only: Wine's service opens it (its blobs are bound to no user).
TEST(SealedPasswordsWin32, WindowsOnly_APasswordSealedForAnotherAccountIsEmpty) {
    std::string blob = *base64_decode(sealed_by_the_service(kPassword));
    ASSERT_GT(blob.size(), 40u);
    // The blob's header: version (4 bytes), provider (16), master key version (4), then the
    // identifier of the user's master key (16).
    const unsigned char other[16] = {0x3c, 0x51, 0x9e, 0x02, 0x7a, 0x44, 0x4d, 0x1b,
                                     0xa1, 0x0f, 0x66, 0xd2, 0x85, 0x3e, 0x90, 0x17};
    blob.replace(24, 16, reinterpret_cast<const char*>(other), 16);
    EXPECT_EQ(connect_form_from_favorite(favorite_with(base64_encode(blob)), PaneSide::Left).password, "");
}

}  // namespace
}  // namespace tf
