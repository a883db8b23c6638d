// The libssh functions the program calls, each with the library's own name and prototype
// (the headers check them), forwarding to the library opened when first used.
#include "remote/libssh_loader.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

namespace {

// clang-format off
#define TF_LIBSSH_FUNCTIONS(X)                                                                       \
    X(ssh_new) X(ssh_free) X(ssh_options_set) X(ssh_connect) X(ssh_disconnect) X(ssh_get_error)       \
    X(ssh_get_error_code) X(ssh_get_fd) X(ssh_get_server_publickey) X(ssh_key_free)                   \
    X(ssh_pki_export_pubkey_base64) X(ssh_string_data) X(ssh_string_free_char) X(ssh_string_len)      \
    X(ssh_buffer_get) X(ssh_buffer_get_len) X(ssh_buffer_free)                                        \
    X(ssh_userauth_password) X(ssh_channel_poll) X(ssh_channel_read) X(ssh_channel_write)             \
    X(sftp_new) X(sftp_init) X(sftp_free) X(sftp_get_error) X(sftp_extension_supported)               \
    X(sftp_extensions_get_count) X(sftp_extensions_get_name) X(sftp_open) X(sftp_close)               \
    X(sftp_seek64) X(sftp_async_read_begin) X(sftp_async_read) X(sftp_fsync) X(sftp_opendir)          \
    X(sftp_readdir) X(sftp_dir_eof) X(sftp_closedir) X(sftp_attributes_free) X(sftp_mkdir)            \
    X(sftp_rmdir) X(sftp_unlink) X(sftp_rename)
// clang-format on

enum Index : std::size_t { TF_LAZY_INDEX(TF_LIBSSH_FUNCTIONS) };
// Built from the same list as Index, so a function's index and its name stand at the same
// position. A new function needs an entry in the list and a forwarder below.
constexpr const char* kNames[] = {TF_LAZY_NAMES(TF_LIBSSH_FUNCTIONS)};

// The library's function `f`, null when the library could not be loaded.
#define TF_SSH(f) reinterpret_cast<decltype(&::f)>(tf::libssh_library().function(i_##f))

using tf::platform::call_if;
using tf::platform::call_or;

}  // namespace

// The object is made on the first call, and the language lets just one thread construct it, so
// forwarders can be called from any thread or during static initialisation without an ordering
// problem. kNames has static storage and outlives every use of it.
tf::platform::LazyLibrary& tf::libssh_library() {
    static platform::LazyLibrary lib(TF_LIBSSH_SONAME, kNames);
    return lib;
}

extern "C" {

// TF_SSH takes the type from the header's declaration but the address from the opened library;
// calling ::ssh_new by name here would call this forwarder again. A null session is libssh's own
// sign of failure, so a caller that checks it stops before it needs the other functions.
ssh_session ssh_new(void) { return call_or(TF_SSH(ssh_new), nullptr); }
// The freeing functions do nothing without the library: no object of libssh's can exist then.
void ssh_free(ssh_session session) { call_if(TF_SSH(ssh_free), session); }
int ssh_options_set(ssh_session session, enum ssh_options_e type, const void* value) {
    return call_or(TF_SSH(ssh_options_set), SSH_ERROR, session, type, value);
}
int ssh_connect(ssh_session session) { return call_or(TF_SSH(ssh_connect), SSH_ERROR, session); }
void ssh_disconnect(ssh_session session) { call_if(TF_SSH(ssh_disconnect), session); }
// Without the library no session holds an error message, so the loader's own text stands in and
// reaches the user by the same path as a libssh error.
const char* ssh_get_error(void* error) {
    return call_or(TF_SSH(ssh_get_error), tf::libssh_library().failure_text(), error);
}
// SSH_FATAL rather than SSH_NO_ERROR, which is zero and would read as success.
int ssh_get_error_code(void* error) { return call_or(TF_SSH(ssh_get_error_code), SSH_FATAL, error); }
socket_t ssh_get_fd(ssh_session session) { return call_or(TF_SSH(ssh_get_fd), SSH_INVALID_SOCKET, session); }
// On the fallback `key` is not written, so the result has to be checked before the key is used or
// freed.
int ssh_get_server_publickey(ssh_session session, ssh_key* key) {
    return call_or(TF_SSH(ssh_get_server_publickey), SSH_ERROR, session, key);
}
void ssh_key_free(ssh_key key) { call_if(TF_SSH(ssh_key_free), key); }
// `b64_key` is likewise left alone on the fallback. A string given on success belongs to the
// caller and is released with ssh_string_free_char.
int ssh_pki_export_pubkey_base64(const ssh_key key, char** b64_key) {
    return call_or(TF_SSH(ssh_pki_export_pubkey_base64), SSH_ERROR, key, b64_key);
}
void* ssh_buffer_get(ssh_buffer buffer) { return call_or(TF_SSH(ssh_buffer_get), nullptr, buffer); }
// Zero goes with the null data pointer of ssh_buffer_get, so a view made from the two is empty.
uint32_t ssh_buffer_get_len(ssh_buffer buffer) { return call_or(TF_SSH(ssh_buffer_get_len), 0u, buffer); }
void ssh_buffer_free(ssh_buffer buffer) { call_if(TF_SSH(ssh_buffer_free), buffer); }
void* ssh_string_data(ssh_string str) { return call_or(TF_SSH(ssh_string_data), nullptr, str); }
void ssh_string_free_char(char* s) { call_if(TF_SSH(ssh_string_free_char), s); }
size_t ssh_string_len(ssh_string str) { return call_or(TF_SSH(ssh_string_len), size_t{0}, str); }
// Authentication has its own result values. SSH_AUTH_ERROR tells of a failure, while
// SSH_AUTH_DENIED would claim that the server had rejected the password.
int ssh_userauth_password(ssh_session session, const char* username, const char* password) {
    return call_or(TF_SSH(ssh_userauth_password), SSH_AUTH_ERROR, session, username, password);
}
// Zero would mean that no data is waiting yet, and a polling caller could go on waiting; the
// negative SSH_ERROR ends that.
int ssh_channel_poll(ssh_channel channel, int is_stderr) {
    return call_or(TF_SSH(ssh_channel_poll), SSH_ERROR, channel, is_stderr);
}
// Zero is a valid result here, as at the end of the stream, so a failure must be negative.
int ssh_channel_read(ssh_channel channel, void* dest, uint32_t count, int is_stderr) {
    return call_or(TF_SSH(ssh_channel_read), SSH_ERROR, channel, dest, count, is_stderr);
}
int ssh_channel_write(ssh_channel channel, const void* data, uint32_t len) {
    return call_or(TF_SSH(ssh_channel_write), SSH_ERROR, channel, data, len);
}

sftp_session sftp_new(ssh_session session) { return call_or(TF_SSH(sftp_new), nullptr, session); }
int sftp_init(sftp_session sftp) { return call_or(TF_SSH(sftp_init), SSH_ERROR, sftp); }
void sftp_free(sftp_session sftp) { call_if(TF_SSH(sftp_free), sftp); }
// SSH_FX_OK is zero, so the fallback has to be a real error code for a failed SFTP call not to
// look successful.
int sftp_get_error(sftp_session sftp) { return call_or(TF_SSH(sftp_get_error), SSH_FX_FAILURE, sftp); }
int sftp_extension_supported(sftp_session sftp, const char* name, const char* data) {
    return call_or(TF_SSH(sftp_extension_supported), 0, sftp, name, data);
}
// Zero extensions keeps a loop over the names from running, which fits the null that
// sftp_extensions_get_name falls back to.
unsigned int sftp_extensions_get_count(sftp_session sftp) {
    return call_or(TF_SSH(sftp_extensions_get_count), 0u, sftp);
}
const char* sftp_extensions_get_name(sftp_session sftp, unsigned int indexn) {
    return call_or(TF_SSH(sftp_extensions_get_name), nullptr, sftp, indexn);
}
sftp_file sftp_open(sftp_session session, const char* file, int accesstype, mode_t mode) {
    return call_or(TF_SSH(sftp_open), nullptr, session, file, accesstype, mode);
}
int sftp_close(sftp_file file) { return call_or(TF_SSH(sftp_close), SSH_ERROR, file); }
int sftp_seek64(sftp_file file, uint64_t new_offset) {
    return call_or(TF_SSH(sftp_seek64), SSH_ERROR, file, new_offset);
}
// A successful call gives the request id that sftp_async_read takes as `id`; the negative fallback
// cannot be mistaken for one.
int sftp_async_read_begin(sftp_file file, uint32_t len) {
    return call_or(TF_SSH(sftp_async_read_begin), SSH_ERROR, file, len);
}
// A positive result is a byte count and zero the end of the file, so SSH_ERROR keeps a failure
// from looking like a complete download.
int sftp_async_read(sftp_file file, void* data, uint32_t len, uint32_t id) {
    return call_or(TF_SSH(sftp_async_read), SSH_ERROR, file, data, len, id);
}
int sftp_fsync(sftp_file file) { return call_or(TF_SSH(sftp_fsync), SSH_ERROR, file); }
sftp_dir sftp_opendir(sftp_session session, const char* path) {
    return call_or(TF_SSH(sftp_opendir), nullptr, session, path);
}
// Null means both the end of the listing and an error; sftp_dir_eof tells them apart.
sftp_attributes sftp_readdir(sftp_session session, sftp_dir dir) {
    return call_or(TF_SSH(sftp_readdir), nullptr, session, dir);
}
// The fallback is 1, the end of the directory, so a loop that reads until the end stops.
int sftp_dir_eof(sftp_dir dir) { return call_or(TF_SSH(sftp_dir_eof), 1, dir); }
int sftp_closedir(sftp_dir dir) { return call_or(TF_SSH(sftp_closedir), SSH_ERROR, dir); }
void sftp_attributes_free(sftp_attributes file) { call_if(TF_SSH(sftp_attributes_free), file); }
int sftp_mkdir(sftp_session sftp, const char* directory, mode_t mode) {
    return call_or(TF_SSH(sftp_mkdir), SSH_ERROR, sftp, directory, mode);
}
int sftp_rmdir(sftp_session sftp, const char* directory) {
    return call_or(TF_SSH(sftp_rmdir), SSH_ERROR, sftp, directory);
}
int sftp_unlink(sftp_session sftp, const char* file) { return call_or(TF_SSH(sftp_unlink), SSH_ERROR, sftp, file); }
int sftp_rename(sftp_session sftp, const char* original, const char* newname) {
    return call_or(TF_SSH(sftp_rename), SSH_ERROR, sftp, original, newname);
}

}  // extern "C"
