// SFTP listings against a scripted peer that never ends a folder: a Python program
// (paramiko's SSH server, the SFTP replies written by hand) started by the case on
// 127.0.0.1, which answers every READDIR with more entries, slowly, quickly, in long
// names, or not at all. Linux only: the peer is a Python program this process starts,
// which the Windows test programs have no server host entry for.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "remote/sftp_backend.h"
#include "support/files.h"
#include "support/language_guard.h"
#include "support/poll_until.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// argv: port file, mode. Writes the port it listens on to the port file (by rename), then
// serves connections until killed.
constexpr const char* kPeer = R"PY(
import os, socket, struct, sys, threading, time
import paramiko

port_file, mode = sys.argv[1], sys.argv[2]
key = paramiko.ECDSAKey.generate()

def string(b):
    return struct.pack(">I", len(b)) + b

def serve_sftp(chan):
    def read_exact(n):
        got = b""
        while len(got) < n:
            d = chan.recv(n - len(got))
            if not d:
                raise EOFError
            got += d
        return got
    def send(kind, payload):
        chan.sendall(struct.pack(">IB", len(payload) + 1, kind) + payload)
    serial = 0
    try:
        while True:
            (n,) = struct.unpack(">I", read_exact(4))
            body = read_exact(n)
            kind, rest = body[0], body[1:]
            if kind == 1:  # INIT
                send(2, struct.pack(">I", 3))
                continue
            (rid,) = struct.unpack(">I", rest[:4])
            if kind == 11:  # OPENDIR
                send(102, struct.pack(">I", rid) + string(b"h"))
            elif kind == 12:  # READDIR: never the end of the folder
                if mode == "silent":
                    continue
                count = 1 if mode == "slow" else 200
                if mode == "slow":
                    time.sleep(0.05)
                rows = b""
                for _ in range(count):
                    serial += 1
                    name = b"f%09d" % serial
                    longname = b"-rw-r--r-- 1 u g 1 Jan 1 2021 " + (name * 400 if mode == "long" else name)
                    rows += string(name) + string(longname) + struct.pack(">IQI", 0x1 | 0x4, 1, 0o100644)
                send(104, struct.pack(">II", rid, count) + rows)
            else:  # CLOSE and the rest: done
                send(101, struct.pack(">II", rid, 0) + string(b"") + string(b""))
    except (EOFError, OSError):
        pass

class Server(paramiko.ServerInterface):
    def get_allowed_auths(self, username):
        return "password"
    def check_auth_password(self, username, password):
        return paramiko.AUTH_SUCCESSFUL
    def check_channel_request(self, kind, chanid):
        if kind == "session":
            return paramiko.OPEN_SUCCEEDED
        return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED
    def check_channel_subsystem_request(self, channel, name):
        if name != "sftp":
            return False
        threading.Thread(target=serve_sftp, args=(channel,), daemon=True).start()
        return True

def serve(sock):
    t = paramiko.Transport(sock)
    t.add_server_key(key)
    t.start_server(server=Server())
    while t.is_active():
        time.sleep(0.2)

listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(8)
with open(port_file + ".part", "w") as f:
    f.write(str(listener.getsockname()[1]))
os.rename(port_file + ".part", port_file)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
)PY";

class EndlessSftpPeer {
public:
    EndlessSftpPeer(const fs::path& work, const std::string& mode) {
        test::write_file(work / "peer.py", kPeer);
        const fs::path port_file = work / ("port-" + mode);
        test::ChildOptions o;
        o.argv = {"/usr/bin/python3", (work / "peer.py").string(), port_file.string(), mode};
        o.stderr_file = (work / ("peer-" + mode + ".log")).string();
        child_ = std::make_unique<test::Child>(o);
        const bool up = test::poll_until([&] { return fs::exists(port_file) || !child_->running(); }, 60s);
        if (!up || !fs::exists(port_file))
            throw std::runtime_error("the SFTP peer did not start: " + test::read_file(o.stderr_file));
        port = static_cast<std::uint16_t>(std::stoi(test::read_file(port_file)));
    }
    std::uint16_t port = 0;

private:
    std::unique_ptr<test::Child> child_;
};

TEST(SftpEndlessListing, AFolderThatNeverEndsFailsAtTheListingsLimits) {
    test::LanguageGuard english{1};
    test::TempDir dir;
    struct Case {
        const char* mode;
        SftpListingLimits limits;
        const char* error;
    };
    // Each case passes one small limit; the others stay far away. Without a bound on the
    // whole listing, the slow peer (one entry every 50 ms, each reply within the call's
    // reply limit) would be listed for ever.
    const Case cases[] = {
        {"slow", {2s, 1'000'000, std::size_t{256} << 20}, "The folder listing took longer than 2 seconds"},
        {"silent", {2s, 1'000'000, std::size_t{256} << 20}, "The folder listing took longer than 2 seconds"},
        {"fast", {600s, 1000, std::size_t{256} << 20}, "The folder listing has more than 1000 entries"},
        {"long", {600s, 1'000'000, std::size_t{1} << 20}, "The folder listing is larger than 1 MiB"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        EndlessSftpPeer peer(dir.path(), k.mode);
        RemoteLocation at;
        at.host = "127.0.0.1";
        at.port = peer.port;
        at.username = "u";
        at.password = "pw";
        at.protocol = RemoteProtocol::Sftp;
        SftpConnectOptions options{dir / "known_hosts", 60s, k.limits};
        auto fs = sftp_connect(
            at, [](const HostKeyPrompt&) { return false; }, options);
        ASSERT_TRUE(fs.has_value()) << fs.error().text;
        auto listed = (*fs)->list_dir("/endless");
        ASSERT_FALSE(listed.has_value());
        EXPECT_EQ(listed.error().text, k.error);
    }
}

}  // namespace
}  // namespace tf
