// The known-hosts file: patterns, the lookup of recorded keys (written-out, hashed and
// multi-host entries, comments, line ends, bad bytes), the verdict on a received key and
// the rewritten bytes when a key is accepted.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "remote/known_hosts.h"
#include "support/files.h"
#include "support/language_guard.h"
#include "support/library_file_guard.h"
#include "support/sshd_server.h"
#include "support/temp_dir.h"
#include "util/base64.h"
#include "zembops/checksum/libcrypto_loader.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two keys of one type and one of another, enough to tell "changed" from "only another type is
// recorded". `dir` must stay the first member: members are initialised in order, and the keys are
// generated inside it.
struct Keys {
    test::TempDir dir;
    test::GeneratedKey old_ed = test::generate_ssh_key(dir.path(), "old_ed");
    test::GeneratedKey new_ed = test::generate_ssh_key(dir.path(), "new_ed");
    test::GeneratedKey ecdsa = test::generate_ssh_key(dir.path(), "ecdsa", "ecdsa");
};
// Generated on first use and then shared, read-only, by all the tests, so the key generator runs
// once per key.
const Keys& keys() {
    static Keys k;
    return k;
}
// The key in binary form, the bytes that the base64 field of a known_hosts line stands for.
SshPublicKey key_of(const test::GeneratedKey& k) { return SshPublicKey{*base64_decode(k.base64)}; }

// `text` with its written-out host entries hashed by ssh-keygen -H.
std::string hashed(const fs::path& work, const std::string& text) { return test::hash_known_hosts_text(work, text); }

TEST(KnownHosts, PatternHasTheBracketedFormOffPort22) {
    EXPECT_EQ(known_hosts_pattern("example.org", 22), "example.org");
    EXPECT_EQ(known_hosts_pattern("example.org", 2222), "[example.org]:2222");
    // An IPv6 address has colons of its own; the brackets keep them apart from the port.
    EXPECT_EQ(known_hosts_pattern("::1", 2222), "[::1]:2222");
    EXPECT_EQ(ssh_key_type_name(key_of(keys().new_ed).blob), "ssh-ed25519");
    EXPECT_EQ(ssh_key_type_name(key_of(keys().ecdsa).blob), "ecdsa-sha2-nistp256");
    // A key blob starts with a four-byte big-endian length and then the type name. 0x40 announces
    // 64 bytes where two follow, so there is no name. The explicit size 6 is needed because the
    // literal begins with zero bytes.
    EXPECT_EQ(ssh_key_type_name(std::string_view("\0\0\0\x40xy", 6)), std::nullopt);
    // A length of 2 fits the two bytes that follow, and they are returned as they are, known type
    // or not.
    EXPECT_EQ(ssh_key_type_name(std::string_view("\0\0\0\x02xy", 6)), "xy");
}

TEST(KnownHosts, LookupFindsTheHostsKeysWhateverTheLineForm) {
    const auto& k = keys();
    test::TempDir dir;
    const std::string ed = k.old_ed.public_line();
    const std::string ec = k.ecdsa.public_line();
    // The hash is salted afresh each time, so the line is made at run time and cannot be written
    // out here.
    const std::string hashed_line = hashed(dir.path(), "[h]:2222 " + ec + "\n");
    // "|1|" marks a hashed host; without this check the hashed rows could pass on a line left in
    // plain form.
    ASSERT_TRUE(hashed_line.starts_with("|1|")) << hashed_line;
    struct Case {
        const char* name;
        std::string text;
        std::string pattern;
        std::vector<std::size_t> lines;  // lines found; empty with `fails` false: none
        bool fails = false;
    };
    const std::vector<Case> cases = {
        {"missing file", "", "h", {}},
        {"comments are not counted, empty lines are", "# c\n\nh " + ed + "\n", "h", {2}},
        {"CRLF line ends", "x " + ed + "\r\nh " + ed + "\r\n", "h", {2}},
        {"several hosts on a line", "a,h,b " + ed + " comment\n", "h", {1}},
        {"port 22 never matches port 2222", "h " + ed + "\n[h]:2222 " + ec + "\n", "[h]:2222", {2}},
        {"port 2222 never matches port 22", "h " + ed + "\n[h]:2222 " + ec + "\n", "h", {1}},
        {"a hashed entry", hashed_line, "[h]:2222", {1}},
        {"a hashed entry for another pattern", hashed_line, "h", {}},
        {"fewer than three fields", "h ssh-ed25519\n", "h", {}},
        {"an undecodable key for the host", "h ssh-ed25519 !!!!\n", "h", {}, true},
        {"an undecodable key for another host", "x ssh-ed25519 !!!!\nh " + ed + "\n", "h", {2}},
        {"invalid UTF-8", "x " + ed + " \xff\xfe\nh " + ed + "\n", "h", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path f = dir / "known_hosts";
        // Removed for each row, so the "missing file" row really finds none. That row expects an
        // empty list, not an error.
        fs::remove(f);
        if (std::string(c.name) != "missing file") test::write_file(f, c.text);
        auto found = lookup_known_host_keys(f, c.pattern);
        ASSERT_EQ(found.has_value(), !c.fails);
        // An expected failure has no lines to compare.
        if (!found) continue;
        std::vector<std::size_t> lines;
        for (const auto& e : *found) lines.push_back(e.line);
        EXPECT_EQ(lines, c.lines);
    }
}

// Hashed entries and fingerprints need the digest library: without it the lookup is the
// load error, so the host's key is refused (never trusted, never offered as new).
TEST(KnownHosts, WithoutTheDigestLibraryTheLookupFailsAndTheKeyIsRefused) {
    const auto& k = keys();
    test::TempDir dir;
    const fs::path f = dir / "known_hosts";
    // The entry is written out, not hashed, and the lookup is still expected to fail without the
    // library.
    test::write_file(f, "h " + k.old_ed.public_line() + "\n");
    {
        test::LanguageGuard lang(1);
        // Makes the loader look for a library name that does not exist, until the end of this
        // block. The language is fixed as well because the English error text is compared.
        test::LibraryFileGuard missing(libcrypto_library(), "libtf-absent-crypto.so.3");
        auto found = lookup_known_host_keys(f, "h");
        ASSERT_FALSE(found.has_value());
        EXPECT_TRUE(found.error().text.starts_with("Cannot load libtf-absent-crypto.so.3: ")) << found.error().text;
        // Even the key that is in the file is refused, since a failed lookup says nothing about
        // what is recorded.
        EXPECT_EQ(judge_host_key(found, key_of(k.old_ed)).kind, HostKeyVerdict::Kind::Refused);
        EXPECT_EQ(judge_host_key(found, key_of(k.new_ed)).kind, HostKeyVerdict::Kind::Refused);
    }
    // The same call works once the guards are gone, so the earlier load failure must not be
    // remembered.
    auto found = lookup_known_host_keys(f, "h");
    ASSERT_TRUE(found.has_value()) << found.error().text;
    EXPECT_EQ(judge_host_key(found, key_of(k.old_ed)).kind, HostKeyVerdict::Kind::Trusted);
}

TEST(KnownHosts, VerdictWalksTheRecordedKeysInFileOrder) {
    const auto& k = keys();
    const SshPublicKey now = key_of(k.new_ed), before = key_of(k.old_ed), other = key_of(k.ecdsa);
    using Kind = HostKeyVerdict::Kind;
    struct Case {
        const char* name;
        Result<std::vector<KnownHostKey>> known;
        Kind kind;
        // Read only for rows that expect Changed; the others leave it at 0.
        std::size_t line = 0;
    };
    const std::vector<Case> cases = {
        {"nothing recorded", std::vector<KnownHostKey>{}, Kind::New},
        {"the same key", std::vector<KnownHostKey>{{3, now}}, Kind::Trusted},
        {"only another type", std::vector<KnownHostKey>{{1, other}}, Kind::New},
        {"another type and the same key", std::vector<KnownHostKey>{{1, other}, {2, now}}, Kind::Trusted},
        {"a different key of the type", std::vector<KnownHostKey>{{4, before}}, Kind::Changed, 4},
        {"same then different", std::vector<KnownHostKey>{{1, now}, {2, before}}, Kind::Changed, 2},
        {"different then same", std::vector<KnownHostKey>{{1, before}, {2, now}}, Kind::Changed, 1},
        {"the file could not be read", std::unexpected(Error{"bad", std::nullopt}), Kind::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = judge_host_key(c.known, now);
        EXPECT_EQ(v.kind, c.kind);
        if (c.kind == Kind::Changed) EXPECT_EQ(v.changed_line, c.line);
    }
}

TEST(KnownHosts, ChangedQuestionReadsTheOldKeyAgainOrShowsAQuestionMark) {
    const auto& k = keys();
    test::TempDir dir;
    const fs::path f = dir / "known_hosts";
    test::write_file(f, "h " + k.old_ed.public_line() + "\n");
    // Built by hand instead of by judge_host_key, so that the file can be changed between the
    // verdict and the question.
    const HostKeyVerdict changed{HostKeyVerdict::Kind::Changed, 1};
    auto p = host_key_prompt(changed, f, "h", key_of(k.new_ed));
    // Checked first, because std::get throws when the variant holds the other kind of question.
    ASSERT_TRUE(std::holds_alternative<HostKeyChanged>(p));
    EXPECT_EQ(std::get<HostKeyChanged>(p).known_fingerprint, host_key_fingerprint(key_of(k.old_ed)));
    EXPECT_EQ(std::get<HostKeyChanged>(p).received_fingerprint, host_key_fingerprint(key_of(k.new_ed)));
    EXPECT_EQ(std::get<HostKeyChanged>(p).key_type, "ssh-ed25519");
    // The file changed between the two readings: the line is gone.
    test::write_file(f, "");
    p = host_key_prompt(changed, f, "h", key_of(k.new_ed));
    // The question is still asked, with a placeholder for the old key; a recorded line that has
    // vanished does not turn it into a new-key question.
    EXPECT_EQ(std::get<HostKeyChanged>(p).known_fingerprint, "?");
    // An undecodable key makes the second reading fail.
    test::write_file(f, "h ssh-ed25519 !!!!\n");
    p = host_key_prompt(changed, f, "h", key_of(k.new_ed));
    EXPECT_EQ(std::get<HostKeyChanged>(p).known_fingerprint, "?");
    // The file still holds the undecodable key, which does not matter for a New verdict: the
    // question is made from the received key.
    const auto fresh = host_key_prompt(HostKeyVerdict{HostKeyVerdict::Kind::New, 0}, f, "h", key_of(k.ecdsa));
    ASSERT_TRUE(std::holds_alternative<HostKeyNew>(fresh));
    EXPECT_EQ(std::get<HostKeyNew>(fresh).key_type, "ecdsa-sha2-nistp256");
    // "SHA256:" has 7 characters. The digest has 32 bytes, 256 bits, which take 43 base64
    // characters of 6 bits without padding.
    EXPECT_EQ(std::get<HostKeyNew>(fresh).fingerprint.size(), 7u + 43u);
}

TEST(KnownHosts, RememberingRewritesTheFileAndAppendsOneEntry) {
    const auto& k = keys();
    test::TempDir dir;
    const std::string ed_old = k.old_ed.public_line();
    const std::string ec = k.ecdsa.public_line();
    // The new entry is expected in plain form as the last line, even when the entry it replaces
    // was hashed.
    const std::string added = "[h]:2222 " + k.new_ed.public_line() + "\n";
    const std::string hashed_ed = hashed(dir.path(), "[h]:2222 " + ed_old + "\n");
    const std::string hashed_ec = hashed(dir.path(), "[h]:2222 " + ec + "\n");
    ASSERT_TRUE(hashed_ed.starts_with("|1|") && hashed_ec.starts_with("|1|"));
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nullopt: no file
        std::string after;
    };
    // A plain line for this pattern alone goes whatever its type. A line shared with other hosts
    // loses only this host, and only if the type matches: "x,[h]:2222,y" becomes "x,y" with its
    // key and comment kept. A hashed line goes only if its type matches.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, added},
        {"empty file", "", added},
        {"comments and empty lines stay", "# one\n\nx " + ed_old + "\n", "# one\n\nx " + ed_old + "\n" + added},
        {"the pattern's lines go, any type", "[h]:2222 " + ec + "\n[h]:2222 " + ed_old + "\n", added},
        {"CR line ends dropped, last line ended", "a " + ed_old + "\r\nb " + ec,
         "a " + ed_old + "\nb " + ec + "\n" + added},
        {"the host leaves a multi-host line of the type", "x,[h]:2222,y " + ed_old + " c\n",
         "x,y " + ed_old + " c\n" + added},
        {"a multi-host line of another type stays", "x,[h]:2222 " + ec + "\n", "x,[h]:2222 " + ec + "\n" + added},
        {"an emptied hashed line goes", hashed_ed, added},
        {"a hashed line of another type stays", hashed_ec, hashed_ec + added},
        {"port 22 lines stay", "h " + ed_old + "\n", "h " + ed_old + "\n" + added},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "sub" folder is removed for each row, so in the "no file" row remember_host_key has
        // to create the folder as well.
        const fs::path f = dir / "sub" / "known_hosts";
        fs::remove_all(dir / "sub");
        if (c.before) test::write_file(f, *c.before);
        ASSERT_TRUE(remember_host_key(f, "[h]:2222", key_of(k.new_ed)));
        // The whole file is compared, so a changed byte in another host's entry or in a comment
        // fails too.
        EXPECT_EQ(test::read_file(f), c.after);
        // What was written is trusted from now on.
        EXPECT_EQ(judge_host_key(lookup_known_host_keys(f, "[h]:2222"), key_of(k.new_ed)).kind,
                  HostKeyVerdict::Kind::Trusted);
    }
}

TEST(KnownHosts, CheckAsksOnlyAboutUntrustedKeysAndWritesOnlyOnAcceptance) {
    const auto& k = keys();
    test::TempDir dir;
    const fs::path f = dir / "known_hosts";
    int asked = 0;
    // Makes a callback that counts its calls and gives a fixed reply; true refuses the key.
    const auto answer = [&](bool refuse) {
        return HostKeyCallback([&asked, refuse](const HostKeyPrompt&) {
            ++asked;
            return refuse;
        });
    };
    // With an empty callback there is nobody to ask, so an unknown key is refused.
    EXPECT_FALSE(check_server_key(f, "h", 22, key_of(k.new_ed), {}));
    EXPECT_FALSE(check_server_key(f, "h", 22, key_of(k.new_ed), answer(true)));
    // Neither refusal may leave a file behind.
    EXPECT_FALSE(fs::exists(f));
    EXPECT_TRUE(check_server_key(f, "h", 22, key_of(k.new_ed), answer(false)));
    // Port 22 gives the plain host name, without brackets.
    EXPECT_EQ(test::read_file(f), "h " + k.new_ed.public_line() + "\n");
    // The refusing and the accepting callback were called once each; the check without a callback
    // adds nothing.
    EXPECT_EQ(asked, 2);
    // This callback would refuse if it were called, so success shows that the recorded key was
    // enough.
    EXPECT_TRUE(check_server_key(f, "h", 22, key_of(k.new_ed), answer(true)));
    EXPECT_EQ(asked, 2);
    // A file that cannot be judged refuses without a question.
    test::write_file(f, "h ssh-ed25519 !!!!\n");
    // This callback would accept if it were called, so the refusal comes from the unreadable entry
    // alone.
    EXPECT_FALSE(check_server_key(f, "h", 22, key_of(k.new_ed), answer(false)));
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace tf
