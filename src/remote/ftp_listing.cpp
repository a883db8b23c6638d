/*
 * Turns the text of a directory listing into RemoteEntry values. parse_ftp_listing splits the data
 * into lines, repairs their encoding and gives each to parse_ftp_list_line, which tries three
 * forms in turn; a form that does not match returns nullopt and leaves the line to the next. Two
 * forms walk the line with a Scan cursor, the third cuts it at ';', and dates go through
 * civil_seconds for checking. The current time matters only to the UNIX form, whose dates may lack
 * a year. No state is kept between calls, and lines that give no acceptable entry are dropped
 * without an error.
 */
#include "remote/ftp_listing.h"

#include <charconv>
#include <chrono>

#include "remote/remote_names.h"
#include "util/lossy_utf8.h"

namespace tf {
namespace {

// Plain comparisons do not depend on the locale and also work for bytes above 0x7F, which a signed
// char holds as negative values that std::isspace must not receive.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A cursor over one line.
struct Scan {
    // Words and digits returned by the cursor are views into these characters, so they are valid
    // only while the line itself lives.
    std::string_view s;
    std::size_t i = 0;
    bool at_end() const { return i >= s.size(); }
    // One or more blanks (\s+).
    bool spaces() {
        const std::size_t from = i;
        while (i < s.size() && is_space(s[i])) ++i;
        return i > from;
    }
    void opt_spaces() {
        while (i < s.size() && is_space(s[i])) ++i;
    }
    // A run of characters other than ' ' ([^ ]+), stopping also at other blanks so the
    // blank run after it can match.
    std::optional<std::string_view> word() {
        const std::size_t from = i;
        while (i < s.size() && !is_space(s[i])) ++i;
        if (i == from) return std::nullopt;
        return s.substr(from, i - from);
    }
    // Stops after `max` digits without looking at what follows: with a maximum of 2, "123" gives
    // "12" and leaves the 3 for the next step to refuse. With too few digits the cursor goes back,
    // so the caller can try another reading from the same place.
    std::optional<std::string_view> digits(std::size_t min, std::size_t max) {
        const std::size_t from = i;
        while (i < s.size() && is_digit(s[i]) && i - from < max) ++i;
        if (i - from < min) {
            i = from;
            return std::nullopt;
        }
        return s.substr(from, i - from);
    }
    // Case-sensitive, and moves the cursor only on a match. Near the end of the line substr
    // returns a shorter piece, which then compares unequal.
    bool literal(std::string_view lit) {
        if (s.substr(i, lit.size()) != lit) return false;
        i += lit.size();
        return true;
    }
    std::string_view rest() const { return i < s.size() ? s.substr(i) : std::string_view(); }
};

std::optional<std::uint64_t> to_u64(std::string_view d) {
    if (d.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(d.data(), d.data() + d.size(), v);
    // The whole text must be consumed, so "12K" is refused, as are a sign and a value beyond 64
    // bits.
    if (ec != std::errc() || p != d.data() + d.size()) return std::nullopt;
    return v;
}

// Does no checking of its own: callers pass at most four characters already known to be digits,
// which also rules out overflow.
int small_int(std::string_view d) {
    int v = 0;
    for (char c : d) v = v * 10 + (c - '0');
    return v;
}

// Seconds since 1970 of a calendar date and time, or nullopt for an impossible date.
std::optional<std::int64_t> civil_seconds(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    using namespace std::chrono;
    const year_month_day ymd{year{y}, month{m}, day{d}};
    // ok() refuses dates such as 30 February. Second 60 is let through for leap seconds and counts
    // as the first second of the next minute.
    if (!ymd.ok() || hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 60) return std::nullopt;
    const auto days = sys_days(ymd).time_since_epoch().count();
    // 1970-01-02 01:00:00 gives 1 * 86400 + 3600 = 90000. The cast comes first so that the product
    // is computed in 64 bits.
    return static_cast<std::int64_t>(days) * 86400 + hh * 3600 + mm * 60 + ss;
}

int current_year(std::int64_t now_unix) {
    using namespace std::chrono;
    // Integer division rounds toward zero, so times before 1970 are shifted down first: -1 gives
    // (-1 - 86399) / 86400 = -1, the last day of 1969, where a plain division would give day 0.
    const sys_days day{days{static_cast<int>(now_unix >= 0 ? now_unix / 86400 : (now_unix - 86399) / 86400)}};
    return static_cast<int>(year_month_day(day).year());
}

std::optional<unsigned> english_month(std::string_view w) {
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    if (w.size() != 3) return std::nullopt;
    std::string lower(w);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (unsigned i = 0; i < 12; ++i)
        if (lower == kMonths[i]) return i + 1;
    return std::nullopt;
}

constexpr std::int64_t kHalfYearSeconds = 15'552'000;  // 180 days

// "^([\-ld])([\-rwxsStT]{9})\s+(\d+)\s+([^ ]+)\s+([^ ]+)\s+(\d+)\s+
//   ([^ ]+\s+\d{1,2}\s+(?:\d{1,2}:\d{1,2}|\d{4}))\s+(.+)$"
std::optional<RemoteEntry> unix_form(std::string_view line, std::int64_t now_unix) {
    // The type and nine permission characters must exist before they are indexed below, and the
    // cursor then starts right behind them at 10.
    if (line.size() < 10) return std::nullopt;
    const char type = line[0];
    if (type != '-' && type != 'l' && type != 'd') return std::nullopt;
    for (std::size_t k = 1; k < 10; ++k)
        if (std::string_view("-rwxsStT").find(line[k]) == std::string_view::npos) return std::nullopt;
    Scan sc{line, 10};
    if (!sc.spaces() || !sc.digits(1, std::string_view::npos)) return std::nullopt;
    if (!sc.spaces() || !sc.word()) return std::nullopt;  // owner
    if (!sc.spaces() || !sc.word()) return std::nullopt;  // group
    if (!sc.spaces()) return std::nullopt;
    const auto size_digits = sc.digits(1, std::string_view::npos);
    // The digit run is read without a limit, so whatever follows it must be a blank; "12K" fails
    // here.
    if (!size_digits || (!sc.at_end() && !is_space(line[sc.i]))) return std::nullopt;
    const auto size = to_u64(*size_digits);
    if (!size) return std::nullopt;
    if (!sc.spaces()) return std::nullopt;
    const auto month_word = sc.word();
    if (!month_word || !sc.spaces()) return std::nullopt;
    const auto day_digits = sc.digits(1, 2);
    if (!day_digits || !sc.spaces()) return std::nullopt;
    // A time "h:m" or a four-digit year, then blanks.
    std::optional<int> year;
    int hh = 0, mm = 0;
    // A time and a year both start with digits, so the position is kept. "2023" is first read as
    // hour "20", fails at the missing ':' and is read again from here as a year.
    const std::size_t mark = sc.i;
    if (auto h = sc.digits(1, 2); h && sc.literal(":")) {
        const auto m = sc.digits(1, 2);
        if (!m) return std::nullopt;
        hh = small_int(*h);
        mm = small_int(*m);
    } else {
        sc.i = mark;
        const auto y = sc.digits(4, 4);
        if (!y) return std::nullopt;
        year = small_int(*y);
    }
    // The digit limits above can stop inside a longer number; "20235" leaves a 5 here and the line
    // is refused.
    if (sc.at_end() || !is_space(line[sc.i])) return std::nullopt;
    sc.spaces();
    // Everything after the blanks belongs to the name, including spaces inside it or at its end.
    std::string_view name = sc.rest();
    if (name.empty()) return std::nullopt;

    // The date; a month that is not English rejects the form.
    const auto month = english_month(*month_word);
    if (!month) return std::nullopt;
    const unsigned day = static_cast<unsigned>(small_int(*day_digits));
    std::optional<std::int64_t> when;
    if (year) {
        when = civil_seconds(*year, *month, day, 0, 0, 0);
    } else {
        const int y = current_year(now_unix);
        when = civil_seconds(y, *month, day, hh, mm, 0);
        // Without a year the current one is tried first. If now is 10 January 2024, "Dec 20" would
        // lie 345 days ahead, more than 180, so it becomes 2023. A date only slightly ahead, as
        // when the server's clock runs fast, keeps the current year.
        if (when && *when - now_unix > kHalfYearSeconds) when = civil_seconds(y - 1, *month, day, hh, mm, 0);
    }
    if (!when) return std::nullopt;

    RemoteEntry e;
    if (type == 'l') {
        // A link is listed as "name -> target", and only the part before the first arrow is the
        // name. Other types keep an arrow as part of their name.
        const std::size_t arrow = name.find(" -> ");
        if (arrow != std::string_view::npos) name = name.substr(0, arrow);
    }
    e.name = std::string(name);
    e.size = *size;
    e.is_dir = type == 'd';
    e.modified = ftp_file_time(*when);
    return e;
}

// "^(\d{2}\-\d{2}\-\d{2}\s+\d{2}:\d{2}\s*[AP]M)\s+(<DIR>)?([\d,]*)\s+(.+)$"
std::optional<RemoteEntry> dos_form(std::string_view line) {
    Scan sc{line, 0};
    const auto mo = sc.digits(2, 2);
    if (!mo || !sc.literal("-")) return std::nullopt;
    const auto dd = sc.digits(2, 2);
    if (!dd || !sc.literal("-")) return std::nullopt;
    const auto yy = sc.digits(2, 2);
    if (!yy || !sc.spaces()) return std::nullopt;
    const auto hh = sc.digits(2, 2);
    if (!hh || !sc.literal(":")) return std::nullopt;
    const auto mi = sc.digits(2, 2);
    if (!mi) return std::nullopt;
    // Both "03:15PM" and "03:15 PM" are accepted.
    sc.opt_spaces();
    bool pm = false;
    if (sc.literal("PM")) {
        pm = true;
    } else if (!sc.literal("AM")) {
        return std::nullopt;
    }
    if (!sc.spaces()) return std::nullopt;
    const bool dir = sc.literal("<DIR>");
    // The run may be empty, as it normally is after "<DIR>". A line with neither marker nor size
    // fails at the blanks required next, since those before it are already consumed.
    const std::size_t from = sc.i;
    while (!sc.at_end() && (is_digit(line[sc.i]) || line[sc.i] == ',')) ++sc.i;
    const std::string_view size_text = line.substr(from, sc.i - from);
    if (!sc.spaces()) return std::nullopt;
    const std::string_view name = sc.rest();
    if (name.empty()) return std::nullopt;

    // "%m-%d-%y %I:%M%p": hours 1 to 12.
    const int hour12 = small_int(*hh);
    if (hour12 < 1 || hour12 > 12) return std::nullopt;
    // The remainder turns 12 into 0, so 12 AM is hour 0, 12 PM is hour 12 and 3 PM is hour 15.
    const int hour = hour12 % 12 + (pm ? 12 : 0);
    const int y2 = small_int(*yy);
    // 99 becomes 1999 and 24 becomes 2024; the split at 70 keeps years between 1970 and 2069.
    const int year = y2 >= 70 ? 1900 + y2 : 2000 + y2;
    const auto when = civil_seconds(year, static_cast<unsigned>(small_int(*mo)), static_cast<unsigned>(small_int(*dd)),
                                    hour, small_int(*mi), 0);
    if (!when) return std::nullopt;

    RemoteEntry e;
    e.name = std::string(name);
    e.is_dir = dir;
    if (!dir) {
        std::string digits;
        // "1,234,567" becomes 1234567. Commas alone leave an empty string, which to_u64 refuses.
        for (char c : size_text)
            if (c != ',') digits.push_back(c);
        const auto size = to_u64(digits);
        if (!size) return std::nullopt;
        e.size = *size;
    }
    e.modified = ftp_file_time(*when);
    return e;
}

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters stay intact.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "%Y%m%d%H%M%S", exactly fourteen digits.
std::optional<std::int64_t> facts_time(std::string_view v) {
    if (v.size() != 14) return std::nullopt;
    for (char c : v)
        if (!is_digit(c)) return std::nullopt;
    // Fields sit at fixed offsets: "20240131120500" is 31 January 2024, 12:05:00.
    return civil_seconds(small_int(v.substr(0, 4)), static_cast<unsigned>(small_int(v.substr(4, 2))),
                         static_cast<unsigned>(small_int(v.substr(6, 2))), small_int(v.substr(8, 2)),
                         small_int(v.substr(10, 2)), small_int(v.substr(12, 2)));
}

// Pieces cut at ';': facts "key=value", the last piece (leading blanks removed) the name.
std::optional<RemoteEntry> facts_form(std::string_view line) {
    RemoteEntry e;
    // Stays in place when the line has no "modify" fact.
    e.modified = ftp_file_time(0);
    std::size_t start = 0;
    for (;;) {
        const std::size_t semi = line.find(';', start);
        // A line without any ';' leaves the loop at once and becomes a name as a whole, so this
        // form also accepts plain lists of names.
        if (semi == std::string_view::npos) break;
        const std::string_view piece = line.substr(start, semi - start);
        start = semi + 1;
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = ascii_lower(piece.substr(0, eq));
        const std::string_view value = piece.substr(eq + 1);
        // Keys and type values match in any case, and unknown keys are ignored. A repeated fact
        // overwrites the earlier one, while a known fact with a bad value rejects the whole line.
        if (key == "type") {
            const std::string t = ascii_lower(value);
            if (t == "dir" || t == "cdir" || t == "pdir") {
                e.is_dir = true;
            } else if (t == "file" || t == "link") {
                e.is_dir = false;
            } else {
                return std::nullopt;
            }
        } else if (key == "size") {
            const auto v = to_u64(value);
            if (!v) return std::nullopt;
            e.size = *v;
        } else if (key == "modify") {
            const auto t = facts_time(value);
            if (!t) return std::nullopt;
            e.modified = ftp_file_time(*t);
        } else if (key == "unix.mode") {
            // The mode is only checked for its length, as in "644" or "0644", and is not stored in
            // the entry.
            if (value.size() != 3 && value.size() != 4) return std::nullopt;
        }
    }
    std::string_view name = line.substr(start);
    while (!name.empty() && is_space(name.front())) name.remove_prefix(1);
    e.name = std::string(name);
    return e;
}

// The number must end the line apart from blanks, so "total 12" matches but "total 3 files" does
// not.
bool is_total_line(std::string_view line) {
    Scan sc{line, 0};
    if (!sc.literal("total") || !sc.spaces() || !sc.digits(1, std::string_view::npos)) return false;
    sc.opt_spaces();
    return sc.at_end();
}

}  // namespace

FileTime ftp_file_time(std::int64_t unix_seconds) {
    return file_time_from_unix(unix_seconds < 0 ? 0 : unix_seconds, 0);
}

std::optional<RemoteEntry> parse_ftp_list_line(std::string_view line, std::int64_t now_unix) {
    // The order matters: facts_form takes nearly any text as a name, so if it ran earlier it would
    // swallow lines meant for the other two.
    if (auto e = unix_form(line, now_unix)) return e;
    if (auto e = dos_form(line)) return e;
    return facts_form(line);
}

std::vector<RemoteEntry> parse_ftp_listing(std::string_view data, std::int64_t now_unix) {
    std::vector<RemoteEntry> out;
    bool first = true;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string_view::npos) end = data.size();
        std::string_view raw = data.substr(start, end - start);
        // Without a final LF, `end` is data.size(), so `start` moves past the end and the loop
        // stops after this line.
        start = end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        if (raw.empty()) continue;
        // The views cut by the forms point into this string, but entries hold their own copy of
        // the name and so outlive it.
        const std::string line = lossy_utf8(raw);
        // Only the first line that is not empty can be the total; a later "total 5" is parsed like
        // any other line.
        const bool was_first = first;
        first = false;
        if (was_first && is_total_line(line)) continue;
        if (auto e = parse_ftp_list_line(line, now_unix); e && remote_name_acceptable(e->name))
            out.push_back(std::move(*e));
    }
    return out;
}

}  // namespace tf
