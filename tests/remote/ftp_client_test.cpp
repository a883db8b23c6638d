/*
 * Checks the reading of FTP replies and the building of commands without a socket. Scripted bytes
 * go through an FtpLineReader into read_ftp_reply, and the tests compare the code and the raw
 * text, or the error text. The reader keeps its place between calls, so successive replies come
 * from one reader, in order. The remaining tests call plain functions that format an error, build
 * a command line or pick out a port.
 */
#include "remote/ftp_client.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tf {
namespace {

// A reader over `data` that hands out at most `step` bytes a call.
FtpLineReader reader_over(const std::string& data, std::size_t step) {
    // Behind a shared_ptr because the lambda's own captures are const when it runs, and so that
    // copies of it advance one position. Once the data is used up, take is 0, which stands for a
    // closed connection.
    auto pos = std::make_shared<std::size_t>(0);
    return FtpLineReader([data, step, pos](void* buf, std::size_t n) -> Result<std::size_t> {
        const std::size_t take = std::min({n, step, data.size() - *pos});
        std::memcpy(buf, data.data() + *pos, take);
        *pos += take;
        return take;
    });
}

struct ReplyCase {
    const char* name;
    std::string data;
    int code;          // 0: an error is expected
    std::string text;  // the reply text, or the error text
};

TEST(FtpReplies, ReadFromTheControlConnection) {
    const ReplyCase cases[] = {
        {"one line", "220 ready\r\n", 220, "220 ready\r\n"},
        {"LF only", "200 ok\n", 200, "200 ok\n"},
        {"no final line end", "226 done", 226, "226 done"},
        {"multi-line", "230-Welcome\r\n230-more\r\n 230 not the end\r\n230 Logged in\r\nNEXT", 230,
         "230-Welcome\r\n230-more\r\n 230 not the end\r\n230 Logged in\r\n"},
        {"multi-line ends only with the same code", "211-a\r\n212 b\r\n211 end\r\n", 211,
         "211-a\r\n212 b\r\n211 end\r\n"},
        {"closed before the first byte", "", 0, "Response contains an invalid syntax"},
        {"shorter than five bytes", "220\n", 0, "Response contains an invalid syntax"},
        {"no three digits", "2x0 hello\r\n", 0, "Response contains an invalid syntax"},
        {"text instead of a reply", "hello there\r\n", 0, "Response contains an invalid syntax"},
        {"closed inside a multi-line reply", "220-one\r\n220-two\r\n", 0,
         "Connection error: connection closed during multiline response"},
    };
    for (const ReplyCase& c : cases) {
        // Step 1 parts CR from LF and step 3 cuts inside words, while 8192 lets several lines
        // arrive together; the outcome must be the same.
        for (std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{8192}}) {
            SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
            auto reader = reader_over(c.data, step);
            auto reply = read_ftp_reply(reader);
            if (c.code == 0) {
                ASSERT_FALSE(reply.has_value());
                EXPECT_EQ(reply.error().text, c.text);
            } else {
                ASSERT_TRUE(reply.has_value()) << reply.error().text;
                EXPECT_EQ(reply->code, c.code);
                EXPECT_EQ(reply->text, c.text);
            }
        }
    }
}

TEST(FtpReplies, TwoRepliesInOneReadStayApart) {
    // One read can deliver both lines, so the second reply has to come from what the reader kept
    // after the first.
    auto reader = reader_over("150 Opening\r\n226 Done\r\n", 8192);
    auto a = read_ftp_reply(reader);
    auto b = read_ftp_reply(reader);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->code, 150);
    EXPECT_EQ(b->code, 226);
}

TEST(FtpReplies, ReadErrorsBecomeConnectionErrors) {
    FtpLineReader reader(
        [](void*, std::size_t) -> Result<std::size_t> { return std::unexpected(os_error(ETIMEDOUT)); });
    auto r = read_ftp_reply(reader);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, "Connection error: " + os_error_text(ETIMEDOUT));
}

TEST(FtpReplies, InvalidResponseShowsCodeAndReply) {
    EXPECT_EQ(ftp_invalid_response(FtpReply{550, "550 Permission denied.\r\n"}).text,
              "Invalid response: [550] 550 Permission denied.");
}

TEST(FtpCommands, LineBreaksAreRefused) {
    EXPECT_EQ(ftp_command_line("DELE", "/a b").value(), "DELE /a b\r\n");
    EXPECT_EQ(ftp_command_line("PASV", std::nullopt).value(), "PASV\r\n");
    // An empty argument still gets its space, while nullopt leaves the bare command.
    EXPECT_EQ(ftp_command_line("USER", "").value(), "USER \r\n");
    for (const char* bad : {"/a\r\nDELE /b", "/a\n", "\r"}) {
        auto line = ftp_command_line("RETR", bad);
        ASSERT_FALSE(line.has_value());
        EXPECT_EQ(line.error().text, "Connection error: FTP command must not contain CR or LF");
    }
}

// The port is the fifth number times 256 plus the sixth, so 195,80 gives 50000. Parentheses and
// exactly six numbers are required, and 256 is too large for one of them.
TEST(FtpCommands, PassivePorts) {
    const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
        {"227 Entering Passive Mode (127,0,0,1,195,80).", 195 * 256 + 80},
        {"227 =(10,1,2,3,0,21)", 21},
        {"227 Entering Passive Mode (127,0,0,1,256,1)", std::nullopt},
        {"227 Entering Passive Mode (127,0,0,1,1)", std::nullopt},
        {"227 Entering Passive Mode 127,0,0,1,1,1", std::nullopt},
        {"227 (1,2,3,4,5,6,7)", std::nullopt},
        {"227 (1,2,3,4,5,x)", std::nullopt},
    };
    for (const auto& [text, port] : cases) EXPECT_EQ(ftp_passive_port(text), port) << text;
}

}  // namespace
}  // namespace tf
