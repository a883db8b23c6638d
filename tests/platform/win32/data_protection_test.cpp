// Secrets sealed for the current user: they open again byte for byte, and a blob that was
// damaged, or sealed with a key this account does not have, does not open.
#include <gtest/gtest.h>

#include <string>

#include "platform/data_protection.h"

namespace tf::platform {
namespace {

TEST(DataProtection, RoundTrip) {
    for (const std::string& plain :
         {std::string("p\u00e4ssw\u00f6rd"), std::string(), std::string("a\0b", 3), std::string(5000, 'x')}) {
        auto blob = protect_for_user(plain);
        ASSERT_TRUE(blob) << blob.error().text;
        EXPECT_EQ(blob->find(plain.empty() ? std::string("\x01\x02\x03") : plain), std::string::npos);
        auto opened = unprotect_for_user(*blob);
        ASSERT_TRUE(opened) << opened.error().text;
        EXPECT_EQ(*opened, plain);
    }
}

TEST(DataProtection, DamagedBlobIsRefused) {
    auto blob = protect_for_user("secret");
    ASSERT_TRUE(blob) << blob.error().text;
    // The header's version and the signature at the end.
    for (const std::size_t at : {std::size_t{0}, blob->size() - 1}) {
        std::string damaged = *blob;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
        auto opened = unprotect_for_user(damaged);
        ASSERT_FALSE(opened) << "damaged at " << at;
        EXPECT_FALSE(opened.error().text.empty());
    }
    EXPECT_FALSE(unprotect_for_user(blob->substr(0, blob->size() / 2)));
    EXPECT_FALSE(unprotect_for_user(""));
}

// A blob naming a master key this account does not have, as one sealed by another user
// does. Windows only: Wine's service is bound to no user.
TEST(DataProtection, WindowsOnly_BlobOfAnotherAccountIsRefused) {
    auto blob = protect_for_user("secret");
    ASSERT_TRUE(blob) << blob.error().text;
    ASSERT_GT(blob->size(), 40u);
    // The blob's header: version (4 bytes), provider (16), master key version (4), then
    // the identifier of the user's master key (16).
    const unsigned char other[16] = {0x3c, 0x51, 0x9e, 0x02, 0x7a, 0x44, 0x4d, 0x1b,
                                     0xa1, 0x0f, 0x66, 0xd2, 0x85, 0x3e, 0x90, 0x17};
    std::string foreign = *blob;
    foreign.replace(24, 16, reinterpret_cast<const char*>(other), 16);
    EXPECT_FALSE(unprotect_for_user(foreign));
}

}  // namespace
}  // namespace tf::platform
