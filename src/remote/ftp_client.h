#pragma once
// The FTP protocol machinery: command lines, replies read from a buffered reader, and
// the passive-mode reply. The texts of its errors are the client's own, in English.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "remote/transfer_control.h"
#include "util/error.h"

namespace tf {

// A reply: its three-digit code and every line as received, line ends included.
struct FtpReply {
    int code = 0;
    std::string text;
};

inline constexpr std::string_view kFtpInvalidSyntax = "Response contains an invalid syntax";
inline constexpr std::string_view kFtpDataAlreadyOpen = "Data connection is already open";

// "Connection error: <detail>".
Error ftp_connection_error(std::string_view detail);
// "Invalid response: [<code>] <reply text>" (the reply's final line end left out).
Error ftp_invalid_response(const FtpReply& reply);

// "<command> <argument>\r\n" ("<command>\r\n" without an argument). A CR or LF anywhere
// gives "Connection error: FTP command must not contain CR or LF".
Result<std::string> ftp_command_line(std::string_view command, std::optional<std::string_view> argument);

// A buffered reader of 8 KiB over a byte source.
class FtpLineReader {
public:
    explicit FtpLineReader(ByteReadFn source) : source_(std::move(source)) {}
    // Appends the next line, up to and with its LF, to `out`; at the end of the data the
    // rest without LF. Returns the bytes appended (0 at the end). Lines longer than
    // `max_line` are cut there (the rest is read as the next line).
    Result<std::size_t> read_line(std::string& out, std::size_t max_line);
    // Bytes already read from the source and not handed out yet.
    std::size_t buffered() const { return end_ - pos_; }
    // The source gave its end (the peer closed the connection).
    bool source_ended() const { return ended_; }
    // Hands out buffered bytes first, then reads the source directly.
    Result<std::size_t> read(void* buf, std::size_t n);

private:
    ByteReadFn source_;
    char buf_[8192];
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

// Reads one reply (multi-line replies included). Errors: "Response contains an invalid
// syntax" (closed before the first byte, a line under five bytes or not starting with
// three digits), "Connection error: connection closed during multiline response", and
// "Connection error: <system text>" for a failed read.
Result<FtpReply> read_ftp_reply(FtpLineReader& reader);

// The folder of a 257 reply: the text between its first '"' and the next '"' that is not
// doubled (a doubled one stands for one '"'); nullopt without such a pair.
std::optional<std::string> ftp_quoted_path(std::string_view reply_text);

// The server closed the control connection where the final reply of a transfer was due,
// in the interface language: "The connection was closed by the server after N bytes
// received." ("sent" for an upload).
std::string ftp_closed_by_server_text(std::uint64_t bytes, bool received);

// The port of a 227 reply: the six numbers in parentheses "(h1,h2,h3,h4,p1,p2)" give
// p1 * 256 + p2; nullopt when they are missing or out of range.
std::optional<std::uint16_t> ftp_passive_port(std::string_view reply_text);

}  // namespace tf
