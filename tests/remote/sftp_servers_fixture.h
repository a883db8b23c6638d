#pragma once
// The fixture of the SFTP connection cases against OpenSSH servers that it starts on
// 127.0.0.1 and ::1: one server per configuration for the program, a known-hosts file of
// the case's own, and a recorder of host-key questions.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "remote/connect_form.h"
#include "remote/known_hosts.h"
#include "remote/sftp_backend.h"
#include "support/files.h"
#include "support/sshd_server.h"
#include "support/temp_dir.h"
#include "util/path_utf8.h"

namespace tf::test {

// One server per configuration, started once for the program.
inline SshdServer& server(const std::string& name = "password") {
    static std::map<std::string, std::unique_ptr<SshdServer>> servers;
    auto& s = servers[name];
    if (!s) {
        SshdOptions o;
        if (name == "publickey") o.authentication_methods = "publickey";
        if (name == "partial") o.authentication_methods = "password,publickey";
        if (name == "no-sftp") o.sftp_subsystem = false;
        s = SshdServer::start(o);
    }
    return *s;
}

inline std::string read_all(const std::filesystem::path& p) { return read_file(p); }

// "SHA256:…" as ssh-keygen prints it for a key.
inline std::string keygen_fingerprint(const GeneratedKey& key) {
    return ssh_keygen_fingerprint(path_from_utf8(path_utf8(key.private_key) + ".pub"));
}

// Records every question and gives the same answer to each.
struct Asker {
    bool refuse = false;
    std::vector<HostKeyPrompt> asked;
    HostKeyCallback callback() {
        return [this](const HostKeyPrompt& p) {
            asked.push_back(p);
            return refuse;
        };
    }
};

class SftpServers : public ::testing::Test {
protected:
    test::TempDir dir_;
    std::filesystem::path known_ = dir_ / "known_hosts";
    SftpConnectOptions options() const { return SftpConnectOptions{known_, std::chrono::milliseconds{15'000}}; }
    std::string entry(const test::SshdServer& s, const std::string& host = "127.0.0.1") const {
        return known_hosts_pattern(host, s.port) + " " + s.host_key.public_line() + "\n";
    }
    Result<std::unique_ptr<RemoteFs>> connect(const test::SshdServer& s, HostKeyCallback cb = {}) {
        return sftp_connect(s.location, std::move(cb), options());
    }
    std::unique_ptr<RemoteFs> trusted(const test::SshdServer& s) {
        test::write_file(known_, entry(s));
        auto c = connect(s);
        EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().text);
        return c ? std::move(*c) : nullptr;
    }
};

}  // namespace tf::test
