/*
 * Lets a test program send requests to a separate host process over one loopback connection and
 * wait for the answers. A message is a single line: a word, then key=value fields parted by
 * spaces, with the values percent-escaped. `ask_server_host` opens the connection on first use,
 * introduces itself with a token from the environment, then sends one request and reads one reply.
 * Failures of the link and refusals by the host both reach the caller as std::runtime_error.
 */
#include "server_host.h"

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace tf::test {

using namespace std::chrono_literals;

namespace {

// A start of Apache or sshd on a loaded machine takes a while: the host answers once the
// server is up (each fixture gives up on its own well before this). A run of one case has
// four minutes under Wine before its runner stops it: a host that does not answer fails the
// request before that, naming it.
constexpr std::chrono::milliseconds kReplyLimit{180'000};
// Longest line accepted, 1048576 bytes without its line break, so a peer that never sends one
// cannot make the buffer grow without end.
constexpr std::size_t kMaxLine = 1 << 20;

// A space parts fields, '=' ends a key and '%' opens an escape, so these are escaped, as are
// control bytes and everything outside ASCII. An escaped value thus never holds the line break
// that ends a message.
bool plain(unsigned char c) { return c > 0x20 && c < 0x7f && c != '%' && c != '='; }

std::string escaped(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are taken as unsigned, since a negative char would index outside `kHex`. Byte 0xC3
    // splits into 12 and 3 and gives "%C3"; "a b" becomes "a%20b".
    for (unsigned char c : value) {
        if (plain(c)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes `escaped`. A '%' without two hex digits after it makes the whole value invalid. In "%2F"
// the digits 2 and 15 give 47, which is '/'; other characters pass unchanged.
std::optional<std::string> unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out.push_back(value[i]);
            continue;
        }
        const int hi = i + 1 < value.size() ? hex_digit(value[i + 1]) : -1;
        const int lo = i + 2 < value.size() ? hex_digit(value[i + 2]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

void send_line(platform::TcpStream& s, const std::string& line) {
    if (auto sent = s.send_all(line.data(), line.size(), kReplyLimit); !sent)
        throw std::runtime_error("server host: " + sent.error().text);
}

}  // namespace

// The word and the keys go out unescaped, so they must hold no space or line break, and a key no
// '='.
std::string host_message_line(const HostMessage& message) {
    std::string out = message.word;
    for (const auto& [key, value] : message.fields) {
        out.push_back(' ');
        out += key;
        out.push_back('=');
        out += escaped(value);
    }
    out.push_back('\n');
    return out;
}

// Expects the line without its line break. In "ok port=21" the first token ends at 2 and the
// second at 10, the size, so `start` becomes 11 and the loop ends.
std::optional<HostMessage> parse_host_message(std::string_view line) {
    HostMessage m;
    std::size_t start = 0;
    bool first = true;
    while (start <= line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        const std::string_view token = line.substr(start, end - start);
        start = end + 1;
        if (token.empty()) {
            // One trailing space is accepted; a leading or doubled space is not. An empty line
            // also leaves here and is turned down below for its missing word.
            if (end == line.size()) break;
            return std::nullopt;
        }
        if (first) {
            m.word = std::string(token);
            first = false;
            continue;
        }
        const std::size_t eq = token.find('=');
        if (eq == 0 || eq == std::string_view::npos) return std::nullopt;
        auto value = unescaped(token.substr(eq + 1));
        if (!value) return std::nullopt;
        // A key given twice keeps its last value.
        m.fields[std::string(token.substr(0, eq))] = std::move(*value);
    }
    if (m.word.empty()) return std::nullopt;
    return m;
}

// Reads byte by byte so that nothing after the line break is taken from the stream. `limit`
// applies to each read, not to the whole line. A read of zero bytes ends the line too, so the
// result may be cut short or empty.
Result<std::string> read_host_line(platform::TcpStream& stream, std::chrono::milliseconds limit) {
    std::string line;
    for (;;) {
        char c = 0;
        auto got = stream.read_some(&c, 1, limit);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return line;
        if (c == '\n') return line;
        if (line.size() >= kMaxLine) return std::unexpected(Error{"line too long", std::nullopt});
        line.push_back(c);
    }
}

HostFields ask_server_host(const std::string& word, const HostFields& fields) {
    struct Link {
        std::mutex mutex;
        platform::TcpStream stream;
    };
    // Never destroyed: fixtures of static lifetime ask for their stop while the program ends.
    static Link* link = new Link;
    // Held from request to reply: threads share one stream, and replies are matched to requests
    // only by their order.
    std::lock_guard lock(link->mutex);
    if (!link->stream.is_open()) {
        const char* value = std::getenv(kServerHostVariable);
        if (!value || !*value)
            throw std::runtime_error(std::string("no server host: ") + kServerHostVariable +
                                     " is not set (the program runs under tf_server_host)");
        std::istringstream in(value);
        unsigned port = 0;
        std::string token;
        // The range is checked before the cast to 16 bits, which would turn 65537 into port 1.
        if (!(in >> port >> token) || port == 0 || port > 65535)
            throw std::runtime_error(std::string("server host: malformed ") + kServerHostVariable);
        auto stream = platform::TcpStream::connect("127.0.0.1", static_cast<std::uint16_t>(port), 30s);
        if (!stream) throw std::runtime_error("server host: " + stream.error().text);
        link->stream = std::move(*stream);
        // No reply to the greeting is read here; the next line received counts as the answer to
        // the request below.
        send_line(link->stream, host_message_line({"hello", {{"token", token}}}));
    }
    send_line(link->stream, host_message_line({word, fields}));
    auto line = read_host_line(link->stream, kReplyLimit);
    if (!line) {
        // A late reply left on this stream would be taken for the answer to the next request. Once
        // closed, the next call connects and greets anew.
        link->stream.close();
        throw std::runtime_error("server host: no reply to " + word + ": " + line.error().text);
    }
    auto reply = parse_host_message(*line);
    if (!reply) {
        link->stream.close();
        throw std::runtime_error("server host: no reply to " + word);
    }
    // A refusal is a complete reply, so the connection stays open for further requests.
    if (reply->word != "ok") throw std::runtime_error("server host: " + reply->fields["text"]);
    return std::move(reply->fields);
}

}  // namespace tf::test
