#include "remote/ftp_backend.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <vector>

#include "platform/file_ops.h"
#include "remote/ftp_client.h"
#include "remote/ftp_listing.h"
#include "remote/remote_tree.h"
#include "remote/transfer_control.h"

namespace tf {
namespace {

constexpr std::size_t kChunk = 8192;
// The largest read of a download's data connection.
constexpr std::size_t kDownloadRead = std::size_t{256} << 10;
// A listing larger than this is refused rather than held in memory.
constexpr std::size_t kMaxListingBytes = std::size_t{256} << 20;

bool code_in(int code, std::initializer_list<int> accepted) {
    for (int c : accepted)
        if (c == code) return true;
    return false;
}

TransferOutcome failed(std::string text) { return TransferOutcome{TransferOutcome::Kind::Failed, std::move(text)}; }

class FtpBackend final : public RemoteFs {
public:
    FtpBackend(platform::TcpStream control, const FtpTimeouts& timeouts)
        : control_(std::move(control)),
          timeouts_(timeouts),
          reader_([this](void* buf, std::size_t n) { return control_.read_some(buf, n, timeouts_.reply); }) {
        peer_ = control_.peer_address();
    }

    Result<void> login(const RemoteLocation& location) {
        auto greeting = reply();
        if (!greeting) return std::unexpected(greeting.error());
        if (greeting->code != 220) return std::unexpected(ftp_invalid_response(*greeting));
        auto user = command("USER", location.username);
        if (!user) return std::unexpected(user.error());
        if (user->code == 331) {
            auto pass = command("PASS", location.password);
            if (!pass) return std::unexpected(pass.error());
            if (pass->code != 230) return std::unexpected(ftp_invalid_response(*pass));
        } else if (user->code != 230) {
            return std::unexpected(ftp_invalid_response(*user));
        }
        // Binary transfers: files arrive byte for byte, whatever the server's default.
        return simple("TYPE", "I", {200});
    }

    // The folder becomes the working folder and is listed by LIST without an argument:
    // servers read LIST's argument each in its own way (as a pattern to expand, or as an
    // item to describe, so that an unreadable folder lists as itself), while CWD either
    // enters the folder or says why not. A relative path is entered from the login
    // folder, and the session goes back there after, so that the next relative path
    // means what it says. (MLSD is not used: a server may give a link to a folder the
    // type of a folder there, and a removal walk would then go through the link.)
    Result<std::vector<RemoteEntry>> list_dir(const std::string& path) override {
        if (auto line = ftp_command_line("CWD", path); !line) return std::unexpected(line.error());
        const bool relative = !path.starts_with('/');
        if (relative && !login_folder_) {
            auto pwd = command("PWD", std::nullopt);
            if (!pwd) return std::unexpected(pwd.error());
            auto folder = pwd->code == 257 ? ftp_quoted_path(pwd->text) : std::nullopt;
            if (!folder) return std::unexpected(ftp_invalid_response(*pwd));
            login_folder_ = std::move(*folder);
        }
        if (auto cwd = simple("CWD", path, {250, 200}); !cwd) return std::unexpected(cwd.error());
        auto bytes = listing_data("LIST");
        if (relative) {
            if (auto back = simple("CWD", *login_folder_, {250, 200}); !back && bytes)
                return std::unexpected(back.error());
        }
        if (!bytes) return std::unexpected(bytes.error());
        const auto now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        return parse_ftp_listing(*bytes, now);
    }

    Result<void> create_dir(const std::string& path) override { return simple("MKD", path, {257, 200}); }
    Result<void> remove_file(const std::string& path) override { return simple("DELE", path, {250, 200}); }
    Result<void> remove_dir(const std::string& path) override { return simple("RMD", path, {250, 200}); }

    Result<void> rename(const std::string& from, const std::string& to) override {
        if (auto line = ftp_command_line("RNTO", to); !line) return std::unexpected(line.error());
        if (auto r = simple("RNFR", from, {350}); !r) return r;
        return simple("RNTO", to, {250, 200});
    }

    TransferOutcome download_into(const std::string& remote_path, const DownloadSink& sink,
                                  const std::shared_ptr<ProgressCounter>& progress,
                                  const SharedJobControl& control) override {
        if (auto line = ftp_command_line("RETR", remote_path); !line) return failed(line.error().text);
        CancelFlag cancelled = zembops::make_cancel_flag();
        auto data = open_data("RETR", remote_path, {150, 125});
        if (!data) return failed(data.error().text);
        std::optional<std::string> error;
        std::uint64_t received = 0;
        // The data is taken in large reads, as much as has arrived, and written as it came;
        // the cancel question and the progress counter still follow every kChunk of it.
        std::vector<char> buf(kDownloadRead);
        for (;;) {
            if (transfer_cancel_requested(control)) {
                cancelled->store(true);
                error = std::string(kTransferCancelledText);
                break;
            }
            auto got = data->read_some(buf.data(), buf.size(), timeouts_.data);
            if (!got) {
                error = ftp_connection_error(got.error().text).text;
                break;
            }
            if (*got == 0) break;
            // The question before the read stands for its first kChunk; one more for each next.
            std::size_t passed = std::min(*got, kChunk);
            while (passed < *got && !transfer_cancel_requested(control)) passed = std::min(*got, passed + kChunk);
            if (progress) progress->fetch_add(passed);
            received += passed;
            if (auto w = sink(buf.data(), passed); !w) {
                error = ftp_connection_error(w.error().text).text;
                break;
            }
            if (passed < *got) {
                cancelled->store(true);
                error = std::string(kTransferCancelledText);
                break;
            }
        }
        auto end = finish_data(*data, !error, received, true);
        if (cancelled->load()) return TransferOutcome{TransferOutcome::Kind::Cancelled, {}};
        if (error) return failed(std::move(*error));
        if (!end) return failed(end.error().text);
        return {};
    }

    TransferOutcome upload(const std::filesystem::path& local_path, const std::string& remote_path,
                           const std::shared_ptr<ProgressCounter>& progress, const SharedJobControl& control) override {
        if (auto line = ftp_command_line("STOR", remote_path); !line) return failed(line.error().text);
        auto file = platform::ReadFile::open(local_path, true);
        if (!file) return failed(file.error().text);
        CancelFlag cancelled = zembops::make_cancel_flag();
        CancelReader reader{progress, control, cancelled,
                            [&file](void* buf, std::size_t n) { return file->read(buf, n); }};
        auto data = open_data("STOR", remote_path, {125, 150});
        if (!data) return failed(data.error().text);
        std::optional<std::string> error;
        std::uint64_t sent = 0;
        char buf[kChunk];
        for (;;) {
            auto got = reader.read(buf, sizeof buf);
            if (!got) {
                error = cancelled->load() ? got.error().text : ftp_connection_error(got.error().text).text;
                break;
            }
            if (*got == 0) break;
            if (auto s = data->send_all(buf, *got, timeouts_.data); !s) {
                error = ftp_connection_error(s.error().text).text;
                break;
            }
            sent += *got;
        }
        auto end = finish_data(*data, !error, sent, false);
        if (cancelled->load()) return TransferOutcome{TransferOutcome::Kind::Cancelled, {}};
        if (error) return failed(std::move(*error));
        if (!end) return failed(end.error().text);
        return {};
    }

    Result<void> remove_tree(const std::string& path, bool is_dir) override {
        return remote_remove_tree(*this, path, is_dir);
    }

private:
    // The data of a listing command of the working folder, read to its end.
    Result<std::string> listing_data(std::string_view cmd) {
        auto data = open_data(cmd, std::nullopt, {150, 125});
        if (!data) return std::unexpected(data.error());
        std::string bytes;
        std::optional<Error> error;
        char buf[kChunk];
        for (;;) {
            auto got = data->read_some(buf, sizeof buf, timeouts_.data);
            if (!got) {
                error = ftp_connection_error(got.error().text);
                break;
            }
            if (*got == 0) break;
            if (bytes.size() + *got > kMaxListingBytes) {
                error = ftp_connection_error("the listing is larger than 256 MiB");
                break;
            }
            bytes.append(buf, *got);
        }
        auto end = finish_data(*data, !error, bytes.size(), true);
        if (error) return std::unexpected(std::move(*error));
        if (!end) return std::unexpected(end.error());
        return bytes;
    }

    // A failed or unreadable reply leaves the exchange out of step: the connection is
    // closed, and later operations fail at once.
    Result<FtpReply> reply() {
        auto r = read_ftp_reply(reader_);
        if (!r) control_.close();
        return r;
    }

    Result<void> send_line(const std::string& line) {
        if (!control_.is_open())
            return std::unexpected(ftp_connection_error("the connection was closed after an earlier error"));
        if (auto s = control_.send_all(line.data(), line.size(), timeouts_.reply); !s) {
            control_.close();
            return std::unexpected(ftp_connection_error(s.error().text));
        }
        return {};
    }

    Result<FtpReply> command(std::string_view cmd, std::optional<std::string_view> arg) {
        auto line = ftp_command_line(cmd, arg);
        if (!line) return std::unexpected(line.error());
        if (auto s = send_line(*line); !s) return std::unexpected(s.error());
        return reply();
    }

    Result<void> simple(std::string_view cmd, std::string_view arg, std::initializer_list<int> accepted) {
        auto r = command(cmd, arg);
        if (!r) return std::unexpected(r.error());
        if (!code_in(r->code, accepted)) return std::unexpected(ftp_invalid_response(*r));
        return {};
    }

    // PASV, a connection to the control connection's peer on the port the reply names
    // (the address in the reply is not used: a server could aim it at any host), then
    // the command; its first reply must be one of `accepted`.
    Result<platform::TcpStream> open_data(std::string_view cmd, std::optional<std::string_view> arg,
                                          std::initializer_list<int> accepted) {
        auto line = ftp_command_line(cmd, arg);
        if (!line) return std::unexpected(line.error());
        if (data_open_) return std::unexpected(Error{std::string(kFtpDataAlreadyOpen), std::nullopt});
        auto pasv = command("PASV", std::nullopt);
        if (!pasv) return std::unexpected(pasv.error());
        if (pasv->code != 227) return std::unexpected(ftp_invalid_response(*pasv));
        const auto port = ftp_passive_port(pasv->text);
        if (!port) return std::unexpected(ftp_invalid_response(*pasv));
        auto data = platform::TcpStream::connect(peer_, *port, timeouts_.connect);
        if (!data) return std::unexpected(ftp_connection_error(data.error().text));
        data_open_ = true;
        if (auto s = send_line(*line); !s) {
            data_open_ = false;
            return std::unexpected(s.error());
        }
        auto first = reply();
        if (!first || !code_in(first->code, accepted)) {
            data_open_ = false;
            if (!first) return std::unexpected(first.error());
            return std::unexpected(ftp_invalid_response(*first));
        }
        return std::move(*data);
    }

    // Closes the data connection and reads the final reply (226 or 250). After a
    // transfer that stopped early the reply is read all the same, so the connection
    // stays in step for the next command; its code is then not checked. A server that
    // closes the control connection instead of that reply ended the transfer: said so,
    // with the bytes moved (`received` for a listing or a download, else sent).
    Result<void> finish_data(platform::TcpStream& data, bool reached_end, std::uint64_t moved, bool received) {
        data.close();
        data_open_ = false;
        auto r = reply();
        if (!r && reader_.source_ended())
            return std::unexpected(Error{ftp_closed_by_server_text(moved, received), std::nullopt});
        if (!r) return std::unexpected(r.error());
        if (reached_end && !code_in(r->code, {226, 250})) return std::unexpected(ftp_invalid_response(*r));
        return {};
    }

    platform::TcpStream control_;
    FtpTimeouts timeouts_;
    FtpLineReader reader_;
    std::string peer_;
    bool data_open_ = false;
    std::optional<std::string> login_folder_;  // the working folder at login, once a relative path needs it
};

}  // namespace

Result<std::unique_ptr<RemoteFs>> ftp_connect(const RemoteLocation& location, const FtpTimeouts& timeouts) {
    // A user name or password holding a line break fails before anything is sent.
    if (auto u = ftp_command_line("USER", location.username); !u) return std::unexpected(u.error());
    if (auto p = ftp_command_line("PASS", location.password); !p) return std::unexpected(p.error());
    auto stream = platform::TcpStream::connect(location.host, location.port, timeouts.connect);
    if (!stream) return std::unexpected(ftp_connection_error(stream.error().text));
    auto backend = std::make_unique<FtpBackend>(std::move(*stream), timeouts);
    if (auto r = backend->login(location); !r) return std::unexpected(r.error());
    return std::unique_ptr<RemoteFs>(std::move(backend));
}

}  // namespace tf
