/*
 * Builds command lines, reads server replies and picks the path or port out of their text.
 * FtpLineReader holds the shared state: read_line and read both empty the same buffer before
 * asking the source, so bytes left by one call reach the next in order. read_ftp_reply pulls lines
 * from that reader into one growing string, which ftp_quoted_path and ftp_passive_port can then
 * scan. Failures travel back as Error values in a Result, or as an empty optional from the two
 * scanners.
 */
#include "remote/ftp_client.h"

#include <cstring>

#include <fmt/format.h>

#include "util/lang.h"

namespace tf {
namespace {

constexpr std::size_t kMaxReplyLine = 64 * 1024;
// Tested after each continuation line is appended, so the text may pass this by up to
// kMaxReplyLine before the reply is refused. It bounds memory when the closing line never arrives.
constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

bool starts_with_code(std::string_view line) {
    return line.size() >= 3 && line[0] >= '0' && line[0] <= '9' && line[1] >= '0' && line[1] <= '9' && line[2] >= '0' &&
           line[2] <= '9';
}

}  // namespace

Error ftp_connection_error(std::string_view detail) {
    return Error{fmt::format("Connection error: {}", detail), std::nullopt};
}

Error ftp_invalid_response(const FtpReply& reply) {
    std::string_view text = reply.text;
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    return Error{fmt::format("Invalid response: [{}] {}", reply.code, text), std::nullopt};
}

Result<std::string> ftp_command_line(std::string_view command, std::optional<std::string_view> argument) {
    std::string line(command);
    if (argument) {
        line.push_back(' ');
        line.append(*argument);
    }
    // Runs before the terminator is added, over command and argument together: an embedded line
    // end would reach the server as a second command.
    if (line.find_first_of("\r\n") != std::string::npos)
        return std::unexpected(ftp_connection_error("FTP command must not contain CR or LF"));
    line.append("\r\n");
    return line;
}

Result<std::size_t> FtpLineReader::read_line(std::string& out, std::size_t max_line) {
    std::size_t appended = 0;
    for (;;) {
        if (pos_ == end_) {
            auto got = source_(buf_, sizeof buf_);
            if (!got) return std::unexpected(got.error());
            if (*got == 0) {
                ended_ = true;
                return appended;
            }
            pos_ = 0;
            end_ = *got;
        }
        // Cannot wrap below zero, because the loop returns as soon as `appended` reaches
        // `max_line`.
        const std::size_t room = max_line - appended;
        const std::size_t avail = std::min(end_ - pos_, room);
        const void* lf = std::memchr(buf_ + pos_, '\n', avail);
        // An LF at offset 4 gives 5, so the LF goes out too. Without one, everything available is
        // taken and the loop refills the buffer.
        const std::size_t take =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - (buf_ + pos_)) + 1 : avail;
        out.append(buf_ + pos_, take);
        pos_ += take;
        appended += take;
        if (lf || appended >= max_line) return appended;
    }
}

// Never joins buffered bytes with a fresh read: with 10 buffered and n = 100 it returns 10, so
// callers must accept short counts.
Result<std::size_t> FtpLineReader::read(void* buf, std::size_t n) {
    if (pos_ < end_) {
        const std::size_t take = std::min(n, end_ - pos_);
        std::memcpy(buf, buf_ + pos_, take);
        pos_ += take;
        return take;
    }
    auto got = source_(buf, n);
    if (got && *got == 0 && n > 0) ended_ = true;
    return got;
}

Result<FtpReply> read_ftp_reply(FtpLineReader& reader) {
    FtpReply reply;
    auto first = reader.read_line(reply.text, kMaxReplyLine);
    if (!first) return std::unexpected(ftp_connection_error(first.error().text));
    // The shortest reply accepted is like "220\r\n", which also makes the access to text[3] below
    // valid.
    if (*first < 5 || !starts_with_code(reply.text))
        return std::unexpected(Error{std::string(kFtpInvalidSyntax), std::nullopt});
    reply.code = (reply.text[0] - '0') * 100 + (reply.text[1] - '0') * 10 + (reply.text[2] - '0');
    if (reply.text[3] != '-') return reply;
    // A reply opened by "211-" ends at the line starting with "211 "; lines in between are kept
    // whatever they start with.
    const std::string end_mark = reply.text.substr(0, 3) + " ";
    for (;;) {
        const std::size_t before = reply.text.size();
        auto got = reader.read_line(reply.text, kMaxReplyLine);
        if (!got) return std::unexpected(ftp_connection_error(got.error().text));
        // A closed source appends nothing, so without this test the loop would keep asking for an
        // end mark that cannot come.
        if (*got == 0) return std::unexpected(ftp_connection_error("connection closed during multiline response"));
        if (reply.text.size() > kMaxReplyBytes)
            return std::unexpected(Error{std::string(kFtpInvalidSyntax), std::nullopt});
        if (std::string_view(reply.text).substr(before).starts_with(end_mark)) return reply;
    }
}

// For `257 "/a""b" created` the result is /a"b: the doubled quote adds one character and the
// single one after b ends the path.
std::optional<std::string> ftp_quoted_path(std::string_view text) {
    const std::size_t open = text.find('"');
    if (open == std::string_view::npos) return std::nullopt;
    std::string out;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            out.push_back(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            out.push_back('"');
            ++i;
        } else {
            return out;
        }
    }
    return std::nullopt;
}

std::string ftp_closed_by_server_text(std::uint64_t bytes, bool received) {
    if (received)
        return fmt::format(fmt::runtime(tr("La connexion a ete fermee par le serveur apres {} octets recus.",
                                           "The connection was closed by the server after {} bytes received.")),
                           bytes);
    return fmt::format(fmt::runtime(tr("La connexion a ete fermee par le serveur apres {} octets envoyes.",
                                       "The connection was closed by the server after {} bytes sent.")),
                       bytes);
}

std::optional<std::uint16_t> ftp_passive_port(std::string_view text) {
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = text.find(')', open);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view inner = text.substr(open + 1, close - open - 1);
    int numbers[6];
    int count = 0;
    std::size_t i = 0;
    while (count < 6) {
        std::size_t j = i;
        int v = 0;
        while (j < inner.size() && inner[j] >= '0' && inner[j] <= '9' && j - i < 3) v = v * 10 + (inner[j++] - '0');
        // At most three digits are read, so v stays under 1000. A fourth digit is left at j, where
        // the comma or end test refuses it.
        if (j == i || v > 255) return std::nullopt;
        numbers[count++] = v;
        if (count < 6) {
            if (j >= inner.size() || inner[j] != ',') return std::nullopt;
            ++j;
        } else if (j != inner.size()) {
            return std::nullopt;
        }
        i = j;
    }
    // With 195 and 80 the port is 195 * 256 + 80 = 50000; the largest pair, 255 and 255, gives
    // 65535 and still fits.
    return static_cast<std::uint16_t>(numbers[4] * 256 + numbers[5]);
}

}  // namespace tf
