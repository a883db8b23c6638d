/*
 * Builds a ready SFTP backend from a location in a fixed order: session options, TCP connect and
 * SSH handshake, host-key check, link with its watchdog, password login, SFTP start. Until the
 * link exists a local owner frees the session on an early return; from then on the link does. Time
 * is watched in two ways: up to the handshake the elapsed time decides the error text, and
 * afterwards the link's watchdog bounds the login and the SFTP start.
 */
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include "platform/file_ops.h"
#include "platform/tcp_relay.h"
#include "remote/known_hosts.h"
#include "remote/libssh_loader.h"
#include "remote/sftp_backend.h"
#include "remote/sftp_status.h"
#include "util/base64.h"
#include "util/lang.h"

namespace tf {
namespace {

Error connect_error(std::string text) { return Error{std::move(text), std::nullopt}; }

// Copies the client's message into the Error, since that text belongs to the session and is gone
// once the session is freed. An empty message gives a general text.
Error ssh_error(ssh_session ssh) {
    const char* raw = ssh_get_error(ssh);
    if (raw && *raw) return connect_error(raw);
    return connect_error(std::string(tr("Erreur SSH", "SSH error")));
}

Error connect_timeout_error() {
    return connect_error(std::string(tr("Delai de connexion depasse", "Connection timed out")));
}

// A bracketed address ("[::1]") without its brackets, for the resolver.
std::string resolver_host(const std::string& host) {
    // "[::1]" has 5 characters and gives the 3 from index 1, "::1". The length test comes first,
    // so front() is never called on an empty host.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// Frees a session that never became a link.
struct SessionOwner {
    ssh_session ssh;
    ~SessionOwner() {
        if (ssh) ssh_free(ssh);
    }
    ssh_session release() { return std::exchange(ssh, nullptr); }
};

std::optional<SshPublicKey> server_key(ssh_session ssh) {
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(ssh, &key) != SSH_OK || !key) return std::nullopt;
    char* b64 = nullptr;
    const int rc = ssh_pki_export_pubkey_base64(key, &b64);
    // The key is freed before the result is looked at, so a failed export does not leak it.
    ssh_key_free(key);
    if (rc != SSH_OK || !b64) return std::nullopt;
    auto blob = base64_decode(b64);
    ssh_string_free_char(b64);
    if (!blob) return std::nullopt;
    return SshPublicKey{std::move(*blob)};
}

}  // namespace

Result<std::unique_ptr<RemoteFs>> sftp_connect(const RemoteLocation& location, HostKeyCallback callback,
                                               const SftpConnectOptions& options) {
    const std::filesystem::path known_hosts = options.known_hosts ? *options.known_hosts : known_hosts_file_path();
    SessionOwner owner{ssh_new()};
    ssh_session ssh = owner.ssh;
    if (!ssh) {
        // A null session may mean that the library could not be loaded, so its status is asked
        // first for the more exact error.
        if (auto loaded = libssh_library().status(); !loaded) return std::unexpected(std::move(loaded.error()));
        return std::unexpected(
            connect_error(std::string(tr("Session SSH impossible a creer", "Could not create an SSH session"))));
    }

    const std::string host = resolver_host(location.host);
    const unsigned int port = location.port;
    const int verbosity = SSH_LOG_WARNING;  // never the password, never the packets
    const int off = 0;
    const int on = 1;
    // Rounded up to whole seconds, at least 1: 15000 ms gives 15999 / 1000 = 15, 1500 ms gives
    // 2499 / 1000 = 2, and 0 ms gives 0, raised to 1.
    const long limit_seconds = std::max<long>(1, static_cast<long>((options.limit.count() + 999) / 1000));
    if (ssh_options_set(ssh, SSH_OPTIONS_LOG_VERBOSITY, &verbosity) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_PROCESS_CONFIG, &off) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_HOST, host.c_str()) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_PORT, &port) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_USER, location.username.c_str()) != SSH_OK ||
        // The client's own known-hosts files would reorder the host-key algorithms.
        ssh_options_set(ssh, SSH_OPTIONS_KNOWNHOSTS, platform::empty_device_name()) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, platform::empty_device_name()) != SSH_OK ||
        // Small requests (a WRITE and its acknowledgement) go out at once.
        ssh_options_set(ssh, SSH_OPTIONS_NODELAY, &on) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_TIMEOUT, &limit_seconds) != SSH_OK)
        return std::unexpected(ssh_error(ssh));

    const auto started = std::chrono::steady_clock::now();
    // Where shutting the socket down would leave the client's waits waiting, the link's
    // watchdog must be able to end the connection otherwise: it runs through a relay.
    std::unique_ptr<platform::TcpRelay> relay;
    if (!platform::shutdown_ends_native_waits()) {
        auto made = platform::TcpRelay::connect(host, static_cast<std::uint16_t>(port), options.limit);
        if (!made) {
            // Past the limit a failure reads as a time-out, whatever the relay reported.
            if (std::chrono::steady_clock::now() - started >= options.limit)
                return std::unexpected(connect_timeout_error());
            return std::unexpected(std::move(made.error()));
        }
        relay = std::move(*made);
        // The client owns the socket from here on (its connect takes it in first).
        const socket_t near_end = static_cast<socket_t>(relay->take_near_end());
        if (ssh_options_set(ssh, SSH_OPTIONS_FD, &near_end) != SSH_OK) return std::unexpected(ssh_error(ssh));
    }
    if (ssh_connect(ssh) != SSH_OK) {
        if (std::chrono::steady_clock::now() - started >= options.limit)
            return std::unexpected(connect_timeout_error());
        return std::unexpected(ssh_error(ssh));
    }

    // The key is checked before the password goes out.
    const auto key = server_key(ssh);
    // A key that could not be read counts as refused, and the callback is not asked.
    const bool accepted = key && check_server_key(known_hosts, location.host, location.port, *key, callback);
    callback = nullptr;
    if (!accepted)
        return std::unexpected(connect_error(
            std::string(tr("La cle hote du serveur a ete refusee", "The server's host key was refused"))));

    // The link takes the session over, and `ssh` stays usable below as long as the link lives. It
    // starts without an SFTP session, which the call below hands over once SFTP has started.
    auto link = SftpLink::start(owner.release(), nullptr, std::move(relay));
    if (!link) return std::unexpected(link.error());
    // Nothing in this call renews the limit, so login and SFTP start share one `options.limit`,
    // counted from here, after the host-key question. The call's judge is not used because its
    // text names the 10-second reply limit.
    auto ready = (*link)->run(
        [&](SftpCall& call) -> Result<void> {
            const auto fail = [&](Error e) -> Result<void> {
                if (call.timed_out()) return std::unexpected(connect_timeout_error());
                return std::unexpected(std::move(e));
            };
            const int auth = ssh_userauth_password(ssh, nullptr, location.password.c_str());
            if (auth == SSH_AUTH_ERROR) return fail(ssh_error(ssh));
            if (auth != SSH_AUTH_SUCCESS)
                return fail(connect_error(std::string(tr("Authentification refusee", "Authentication refused"))));
            sftp_session sftp = sftp_new(ssh);
            if (!sftp) return fail(ssh_error(ssh));
            if (sftp_init(sftp) != SSH_OK) {
                // The text is taken before sftp_free, and the SFTP session is freed here because
                // the link does not hold it yet.
                Error e = ssh_error(ssh);
                sftp_free(sftp);
                return fail(std::move(e));
            }
            (*link)->set_sftp(sftp);
            return {};
        },
        options.limit);
    // Leaving here destroys the link, which ends the connection and frees the SSH session.
    if (!ready) return std::unexpected(ready.error());
    return std::make_unique<SftpBackend>(std::move(*link), options.listing);
}

}  // namespace tf
