/*
 * Checks how lines of an FTP listing become RemoteEntry values, for UNIX, Windows and facts lines.
 * Tables of rows go through check to parse_ftp_list_line, with a fixed current time so that dates
 * without a year give the same result on any day. The last two tests run whole replies through
 * parse_ftp_listing, which also splits lines and drops entries that a single line parse would
 * return or that have unusable names.
 */
#include "remote/ftp_listing.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tf {
namespace {

// Seconds since 1970 for a UTC date, counted as whole days times 86400 plus the time of day. The
// date must exist, since nothing here checks it.
std::int64_t utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    using namespace std::chrono;
    const auto days = sys_days(year_month_day{year{y}, month{mo}, day{d}}).time_since_epoch().count();
    return static_cast<std::int64_t>(days) * 86400 + h * 3600 + mi * 60 + s;
}

// Converts to 100-nanosecond ticks counted from 1601. An entry without a date is expected at
// ft(0), which is the 1970 offset and not a zero FileTime.
FileTime ft(std::int64_t unix_seconds) {
    return static_cast<FileTime>(unix_seconds) * 10'000'000u + 116'444'736'000'000'000u;
}

struct Row {
    const char* line;
    std::optional<RemoteEntry> entry;
};

RemoteEntry entry(std::string name, std::uint64_t size, std::int64_t when, bool dir) {
    return RemoteEntry{std::move(name), size, ft(when), dir};
}

void check(const Row& r, std::int64_t now) {
    SCOPED_TRACE(r.line);
    const auto got = parse_ftp_list_line(r.line, now);
    // Must stop here on a mismatch, as the code below dereferences both optionals. ASSERT only
    // leaves this helper, so the caller's loop goes on to the next row.
    ASSERT_EQ(got.has_value(), r.entry.has_value());
    if (got) {
        EXPECT_EQ(*got, *r.entry);
    }
}

// A line that fits neither the UNIX nor the Windows form is still an entry: an empty file dated
// 1970, named after the whole line. Only malformed facts give nullopt. In the Windows rows, year
// 25 means 2025 and 99 means 1999, and 12:05AM is five past midnight.
TEST(FtpListing, LinesAndTheirEntriesInTheMiddleOfAYear) {
    const std::int64_t now = utc(2025, 6, 15, 12);
    const Row rows[] = {
        {"drwxr-xr-x 2 u g 4096 Mar 3 2021 docs", entry("docs", 4096, utc(2021, 3, 3), true)},
        {"-rw-r--r-- 1 u g 10 Mar 3 10:15 a.txt", entry("a.txt", 10, utc(2025, 3, 3, 10, 15), false)},
        {"lrwxrwxrwx 1 u g 7 Jan 1 2020 www -> /var/www", entry("www", 7, utc(2020, 1, 1), false)},
        {"01-16-25 03:45PM <DIR> Projects", entry("Projects", 0, utc(2025, 1, 16, 15, 45), true)},
        {"01-16-25 03:45PM 1,234 a.txt", entry("a.txt", 1234, utc(2025, 1, 16, 15, 45), false)},
        {"01-16-25 03:45 AM 12 b.txt", entry("b.txt", 12, utc(2025, 1, 16, 3, 45), false)},
        {"12-01-99 12:05AM 5 old", entry("old", 5, utc(1999, 12, 1, 0, 5), false)},
        {"type=dir;modify=20240102030405; Pictures", entry("Pictures", 0, utc(2024, 1, 2, 3, 4, 5), true)},
        {"Type=File;Size=77;UNIX.mode=0644; notes.txt", entry("notes.txt", 77, 0, false)},
        {"type=file;size=1;perm=r; two  blanks", entry("two  blanks", 1, 0, false)},
        {"total 12", entry("total 12", 0, 0, false)},
        {"-rw-r--r-- 1 u g 10 Mär 3 10:15 a.txt", entry("-rw-r--r-- 1 u g 10 Mär 3 10:15 a.txt", 0, 0, false)},
        {"-rw-r--r-- 1 owner group 5 Mar 3 2021 name with  spaces",
         entry("name with  spaces", 5, utc(2021, 3, 3), false)},
        {"-rw-r--r--   1   u   g   5   Mar   3   2021   x", entry("x", 5, utc(2021, 3, 3), false)},
        {"-rwsr-Sr-T 1 u g 5 mar 3 2021 x", entry("x", 5, utc(2021, 3, 3), false)},
        // A size past 64 bits, a day that does not exist, a time out of range: not the
        // UNIX form, so the facts form names a file after the whole line.
        {"-rw-r--r-- 1 u g 99999999999999999999 Mar 3 2021 big",
         entry("-rw-r--r-- 1 u g 99999999999999999999 Mar 3 2021 big", 0, 0, false)},
        {"-rw-r--r-- 1 u g 5 Feb 30 2021 x", entry("-rw-r--r-- 1 u g 5 Feb 30 2021 x", 0, 0, false)},
        {"-rw-r--r-- 1 u g 5 Mar 3 25:00 x", entry("-rw-r--r-- 1 u g 5 Mar 3 25:00 x", 0, 0, false)},
        {"01-16-25 03:45PM  a.txt", entry("01-16-25 03:45PM  a.txt", 0, 0, false)},  // a file needs a size
        {"13-16-25 03:45PM 1 a.txt", entry("13-16-25 03:45PM 1 a.txt", 0, 0, false)},
        // The facts form refuses these lines outright.
        {"type=weird; x", std::nullopt},
        {"type=file;size=12a; x", std::nullopt},
        {"type=file;modify=20240102030405.123; x", std::nullopt},
        {"type=file;unix.mode=12345; x", std::nullopt},
    };
    for (const Row& r : rows) check(r, now);
}

TEST(FtpListing, TimeWithoutYearNearNewYear) {
    // A date without a year takes the current year unless that puts it more than 180 days ahead.
    // From January 2, 09:00, the limit falls on July 1, 09:00, which still counts as 2025; one
    // minute later becomes 2024, as does December 30.
    const std::int64_t now = utc(2025, 1, 2, 9);
    const Row rows[] = {
        {"-rw-r--r-- 1 u g 1 Dec 30 10:15 a", entry("a", 1, utc(2024, 12, 30, 10, 15), false)},
        {"-rw-r--r-- 1 u g 1 Jan 1 08:00 b", entry("b", 1, utc(2025, 1, 1, 8, 0), false)},
        {"-rw-r--r-- 1 u g 1 Mar 3 10:15 c", entry("c", 1, utc(2025, 3, 3, 10, 15), false)},  // 60 days ahead
        {"-rw-r--r-- 1 u g 1 Jul 1 09:00 d", entry("d", 1, utc(2025, 7, 1, 9, 0), false)},    // 180 days ahead
        {"-rw-r--r-- 1 u g 1 Jul 1 09:01 e", entry("e", 1, utc(2024, 7, 1, 9, 1), false)},    // just past 180 days
        {"-rw-r--r-- 1 u g 1 Jan 1 1960 f", entry("f", 1, 0, false)},                         // before 1970
    };
    for (const Row& r : rows) check(r, now);
}

TEST(FtpListing, WholeRepliesWithLineEndsAndHostileNames) {
    // Of the eleven lines four survive: the total, the dot folders, the blank line, the cdir line
    // and the names with path separators go. The byte ff is no valid UTF-8 and turns into U+FFFD,
    // and the last line counts although it has no line end.
    const std::int64_t now = utc(2025, 6, 15);
    const std::string data =
        "total 3\r\n"
        "drwxr-xr-x 2 u g 4096 Mar 3 2021 .\r\n"
        "drwxr-xr-x 2 u g 4096 Mar 3 2021 ..\r\n"
        "\r\n"
        "-rw-r--r-- 1 u g 10 Mar 3 2021 a.txt\r\n"
        "type=cdir; /home/u\r\n"
        "type=file; ..\\up\r\n"
        "type=file; sub/../x\r\n"
        "-rw-r--r-- 1 u g 3 Mar 3 2021 caf\xc3\xa9\n"
        "-rw-r--r-- 1 u g 3 Mar 3 2021 bad\xff\r\n"
        "-rw-r--r-- 1 u g 4 Mar 3 2021 last";
    const auto entries = parse_ftp_listing(data, now);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "caf\xc3\xa9", "bad\xef\xbf\xbd", "last"}));
    EXPECT_EQ(entries.back().size, 4u);
}

TEST(FtpListing, TotalIsDroppedOnlyAsTheFirstLine) {
    // A current time of 0 is enough, because the dated line names its year.
    const auto entries = parse_ftp_listing("-rw-r--r-- 1 u g 1 Mar 3 2021 a\ntotal 5\n", 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "total 5");
    // The explicit length of 15 keeps the NUL and what follows it; without it the string would end
    // after the a and name a valid file.
    const auto nul = parse_ftp_listing(std::string("type=file; a\0b\n", 15), 0);
    EXPECT_TRUE(nul.empty());
}

}  // namespace
}  // namespace tf
