/*
 * Carries out remote file operations as WebDAV requests through libcurl: PROPFIND for listings,
 * MKCOL, DELETE and MOVE for changes, GET and PUT for contents. An operation fills an Exchange and
 * gives it to run, which sends it with perform_once, follows permitted redirects and turns a final
 * status outside 2xx into an error. Meanwhile the curl callbacks keep their state in that same
 * Exchange, and the limits they enforce leave their reason in `stop`, from which failure_text
 * picks its words. A backend has a single curl handle, set up afresh for each request, so its
 * operations must run one after another.
 */
#include "remote/webdav_backend.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/file_ops.h"
#include "remote/curl_loader.h"
#include "remote/remote_names.h"
#include "remote/transfer_control.h"
#include "remote/webdav_http.h"
#include "remote/webdav_listing.h"
#include "util/base64.h"
#include "util/lossy_utf8.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPiece = 8192;
// 256 << 20 is 268,435,456 bytes. The message in failure_text spells out 256 MiB by itself, so the
// two must change together.
constexpr std::size_t kMaxListingBytes = std::size_t{256} << 20;
constexpr int kMaxRedirects = 10;

void global_init() {
    // Backends may be built on several threads; the flag lets one call through and makes the
    // others wait until it has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns the list given to CURLOPT_HTTPHEADER. libcurl keeps the pointer without copying the lines,
// so this object must live until the transfer has returned.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool add(const std::string& line) {
        // A failed append returns null and leaves the old list whole, so `list` is replaced only
        // on success and the destructor still frees what was there.
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next) return false;
        list = next;
        return true;
    }
};

// Why a callback ended the transfer. libcurl's own code says little more than that a callback gave
// up, so failure_text looks here first. Local covers a cancel as well as a local error; the caller
// tells them apart by the cancel flag.
enum class Stop { None, ReplyTimeout, IdleBeforeReply, IdleInBody, ListingTooSlow, ListingTooLarge, Local };

// What one request is and how its reply body is used.
struct Exchange {
    // Not owned: libcurl gets this text at send time, and the callers pass literals.
    const char* method = "GET";
    std::string url;
    std::vector<std::string> headers;
    // A view whose bytes go to libcurl uncopied, so what it points to must outlive the request.
    std::string_view body;           // a body held in memory
    CancelReader* reader = nullptr;  // or one streamed from a reader
    // Announced as the length of the upload before the reader is asked for its first byte.
    std::uint64_t reader_size = 0;
    // Set for GET and PROPFIND. For the other methods a 3xx status ends the request as an error.
    bool follows_redirects = false;
    bool keep_body = false;  // the body of a 2xx reply into `reply_body`
    bool listing = false;    // the whole-body limit applies
    // Called with each piece of a 2xx body; false stops the transfer (a local failure or
    // a cancel, recorded by the sink).
    std::function<bool(const char*, std::size_t)> sink;

    // Filled while it runs.
    long status = 0;
    // Moves on_progress from the limits on waiting for a reply to those on its body.
    bool headers_done = false;
    std::string reply_body;
    Stop stop = Stop::None;
    Clock::time_point sent_at;
    // Start of the idle and reply clocks. Traffic in either direction moves it on, as do the end
    // of the headers and the return from a local read or from the sink.
    Clock::time_point last_activity;
    Clock::time_point body_started;
    curl_off_t last_down = 0;
    curl_off_t last_up = 0;
    std::size_t upload_offset = 0;
    std::string local_error;
    const WebDavOptions* options = nullptr;
};

bool is_2xx(long s) { return s >= 200 && s <= 299; }

// libcurl hands over one whole header line a call, line end included. A status line opens a reply
// and the blank line closes its headers; returning the full size tells libcurl to carry on.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // The status of this reply (an interim 1xx reply is followed by another).
        x->status = 0;
        // In "HTTP/1.1 207 Multi-Status" the space is at index 8, so the digits at 9 to 11 build
        // 2, 20, 207. A line too short for three characters after the space leaves the status at
        // 0, which run reports as a failure.
        const auto sp = line.find(' ');
        if (sp != std::string_view::npos && sp + 4 <= line.size()) {
            long code = 0;
            for (std::size_t i = sp + 1; i < sp + 4; ++i) code = code * 10 + (line[i] - '0');
            x->status = code;
        }
    } else if ((line == "\r\n" || line == "\n") && x->status >= 200) {
        // The blank line of a 1xx reply does not get here, so the wait for the final reply goes on
        // under its own limit.
        x->headers_done = true;
        x->body_started = x->last_activity = Clock::now();
    }
    return size * count;
}

// Taking fewer bytes than offered makes libcurl end the transfer with a write error; that is how
// the size limit and a refusing sink stop it.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    if (!is_2xx(x->status)) return n;  // the body of a refusal or a redirect is not used
    if (x->keep_body) {
        // Tested before the append, so the kept text stays within the limit: a body of exactly
        // 268,435,456 bytes passes, and one byte more ends the transfer.
        if (x->reply_body.size() + n > kMaxListingBytes) {
            x->stop = Stop::ListingTooLarge;
            return 0;
        }
        x->reply_body.append(data, n);
        // The activity time is left to on_progress here, which sees the download count grow.
        return n;
    }
    if (x->sink && !x->sink(data, n)) {
        if (x->stop == Stop::None) x->stop = Stop::Local;
        return 0;
    }
    x->last_activity = Clock::now();  // a pause inside the sink does not count as idle
    return n;
}

size_t on_read(char* buffer, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    if (x->reader) {
        auto got = x->reader->read(buffer, n);
        // Taken after the read, which may have waited for a paused job to resume; that wait must
        // not count as an idle connection.
        x->last_activity = Clock::now();
        if (!got) {
            // A cancel also arrives as an error from the reader. The flag tells the two apart, so
            // that `local_error` holds real read failures only. The reader must therefore come
            // with its flag filled in, as upload does.
            if (!x->reader->cancelled->load()) x->local_error = got.error().text;
            x->stop = Stop::Local;
            return CURL_READFUNC_ABORT;
        }
        return *got;
    }
    const std::size_t left = x->body.size() - x->upload_offset;
    const std::size_t take = left < n ? left : n;
    std::memcpy(buffer, x->body.data() + x->upload_offset, take);
    x->upload_offset += take;
    return take;
}

// The library asks for the body from its first byte again when it sends the request once
// more: a server may close a kept-alive connection just as the next request goes out on
// it, and the request then goes out again on a new connection.
int on_seek(void* user, curl_off_t offset, int origin) {
    auto* x = static_cast<Exchange*>(user);
    // Only a return to the start is supported. CANTSEEK leaves libcurl free to try another way,
    // whereas FAIL ends the transfer.
    if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
    if (x->reader) return x->reader->rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    x->upload_offset = 0;
    return CURL_SEEKFUNC_OK;
}

// Holds the time limits. libcurl calls this often while data moves and about once a second when
// nothing does, so a limit may be noticed a little late. A nonzero return aborts the transfer, and
// `stop` is set first to say why.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto* x = static_cast<Exchange*>(user);
    const auto now = Clock::now();
    if (dlnow != x->last_down || ulnow != x->last_up) {
        x->last_down = dlnow;
        x->last_up = ulnow;
        x->last_activity = now;
    }
    const WebDavOptions& o = *x->options;
    if (!x->headers_done) {
        // With 400 of 1,000 bytes out, the request is still being sent and `idle` applies. At
        // 1,000 of 1,000, or without a body, the server's answer is awaited and `reply` applies,
        // measured from the last activity rather than from the start of the request.
        const bool sending = (x->reader || !x->body.empty()) && ulnow < ultotal;
        if (sending) {
            if (now - x->last_activity > o.idle) {
                x->stop = Stop::IdleBeforeReply;
                return 1;
            }
        } else if (now - x->last_activity > o.reply) {
            x->stop = Stop::ReplyTimeout;
            return 1;
        }
        return 0;
    }
    if (now - x->last_activity > o.idle) {
        x->stop = Stop::IdleInBody;
        return 1;
    }
    // Measured from the end of the headers and not moved on by traffic, so a listing that trickles
    // in without going idle is ended too.
    if (x->listing && now - x->body_started > o.listing_body) {
        x->stop = Stop::ListingTooSlow;
        return 1;
    }
    return 0;
}

struct Failure {
    std::string text;
    bool cancelled = false;
};

// The RemoteFs calls for one server and one login. It owns the curl handle, hence no copies; the
// handle also holds the kept-alive connections that later requests reuse.
class WebDavBackend final : public RemoteFs {
public:
    // The login is joined into a finished header line here, ready for every request: user "a" with
    // password "b" gives "Authorization: Basic YTpi".
    WebDavBackend(std::string base_url, std::string username, std::string password, WebDavOptions options)
        : base_url_(std::move(base_url)),
          authorization_("Authorization: Basic " + base64_encode(username + ":" + password)),
          options_(std::move(options)) {
        // Must come before curl_easy_init, which would otherwise do the global set-up by itself,
        // outside the once_flag.
        global_init();
        curl_ = curl_easy_init();
    }
    ~WebDavBackend() override {
        if (curl_) curl_easy_cleanup(curl_);
    }
    WebDavBackend(const WebDavBackend&) = delete;
    WebDavBackend& operator=(const WebDavBackend&) = delete;

    // False when no curl handle could be made; perform_once then refuses requests with "builder
    // error".
    bool usable() const { return curl_ != nullptr; }
    std::string url(std::string_view path) const { return webdav_url_for_path(base_url_, path); }
    // A collection's URL ends with '/': some servers refuse a folder operation on the
    // URL without it, or answer only at a location configured with it.
    std::string folder_url(std::string_view path) const {
        std::string u = url(path);
        // A URL ending in "/docs" becomes "/docs/"; one that already ends with a slash, such as a
        // root, stays as it is.
        if (!u.ends_with('/')) u.push_back('/');
        return u;
    }

    // PROPFIND of depth 1 on the folder; the entries without the folder itself.
    Result<std::vector<RemoteEntry>> propfind_listing(const std::string& path) {
        auto body = propfind(folder_url(path), "1");
        if (!body) return std::unexpected(std::move(body.error()));
        return webdav_parse_multistatus(*body, path, base_url_);
    }

    Result<std::vector<RemoteEntry>> list_dir(const std::string& path) override { return propfind_listing(path); }

    Result<void> create_dir(const std::string& path) override { return simple("MKCOL", folder_url(path), {}); }
    Result<void> remove_file(const std::string& path) override { return simple("DELETE", url(path), {}); }
    Result<void> remove_dir(const std::string& path) override { return simple("DELETE", folder_url(path), {}); }
    // A folder moves by its collection URL to one: the item is asked for first (a PROPFIND
    // of depth 0) to know which it is; when that fails, the move goes as for a file and
    // its own reply tells.
    Result<void> rename(const std::string& from, const std::string& to) override {
        const auto self = propfind(url(from), "0");
        const bool folder = self && webdav_multistatus_is_collection(*self, from, base_url_);
        // Both URLs get the folder form or neither does, so source and destination name the same
        // kind of item. "Overwrite: F" asks the server to refuse the move when the destination
        // exists, and that refusal comes back as an error status.
        return simple("MOVE", folder ? folder_url(from) : url(from),
                      {"Destination: " + (folder ? folder_url(to) : url(to)), "Overwrite: F"});
    }
    // A server deletes a collection with its members: one request for a file or a folder.
    Result<void> remove_tree(const std::string& path, bool is_dir) override {
        // `is_dir` is the caller's word and decides only the form of the URL; no request is spent
        // on finding out.
        return simple("DELETE", is_dir ? folder_url(path) : url(path), {});
    }

    // Streams the reply body through on_body into `sink`. The lambda holds references to locals of
    // this call, which works because run returns only after the last callback.
    TransferOutcome download_into(const std::string& remote_path, const DownloadSink& sink,
                                  const std::shared_ptr<ProgressCounter>& progress,
                                  const SharedJobControl& control) override {
        CancelFlag cancelled = zembops::make_cancel_flag();
        Exchange x;
        x.method = "GET";
        x.url = url(remote_path);
        x.follows_redirects = true;
        std::string local_error;
        // Only the body of a 2xx reply reaches the sink.
        x.sink = [&](const char* data, std::size_t n) {
            // Each 8 KiB piece passes the cancel check and is counted; the pieces that
            // passed are handed on together.
            std::size_t passed = 0;
            bool stop = false;
            while (passed < n) {
                // This may wait while the job is paused, holding up the libcurl callback it runs
                // in; on_body restarts the idle clock afterwards.
                if (transfer_cancel_requested(control)) {
                    cancelled->store(true);
                    stop = true;
                    break;
                }
                const std::size_t piece = n - passed < kPiece ? n - passed : kPiece;
                if (progress) progress->fetch_add(piece);
                passed += piece;
            }
            // Runs after a cancel too, because the pieces that passed are already in the progress
            // count. With 20,000 bytes and a cancel at the third check, 16,384 go to the sink;
            // with a cancel at the first check, the sink is called with 0 bytes.
            if (auto w = sink(data, passed); !w) {
                local_error = w.error().text;
                return false;
            }
            return !stop;
        };
        auto r = run(x);
        // The order matters: a cancel or a failed sink also makes `r` an error, whose text would
        // speak of a broken transfer. So the cancel is looked at first, then the sink's own error,
        // then the transport.
        if (cancelled->load()) return TransferOutcome{TransferOutcome::Kind::Cancelled, {}};
        if (!local_error.empty()) return failed(std::move(local_error));
        if (!r) return failed(std::move(r.error().text));
        return {};
    }

    TransferOutcome upload(const std::filesystem::path& local_path, const std::string& remote_path,
                           const std::shared_ptr<ProgressCounter>& progress, const SharedJobControl& control) override {
        auto file = platform::ReadFile::open(local_path, true);
        if (!file) return failed(file.error().text);
        auto info = file->info();
        if (!info) return failed(info.error().text);
        CancelFlag cancelled = zembops::make_cancel_flag();
        // The reader borrows `file` through its two lambdas, and the Exchange borrows the reader;
        // all three are locals that stay alive until run returns. The second lambda is what lets
        // on_seek start the body again.
        CancelReader reader{progress, control, cancelled,
                            [&file](void* buf, std::size_t n) { return file->read(buf, n); },
                            [&file] { return file->rewind(); }};
        Exchange x;
        x.method = "PUT";
        x.url = url(remote_path);
        x.reader = &reader;
        x.reader_size = info->size;
        auto r = run(x);
        // As for a download, the cancel comes before the local read error, and that before the
        // error of the request.
        if (cancelled->load()) return TransferOutcome{TransferOutcome::Kind::Cancelled, {}};
        if (!x.local_error.empty()) return failed(std::move(x.local_error));
        if (!r) return failed(std::move(r.error().text));
        return {};
    }

private:
    static TransferOutcome failed(std::string text) { return {TransferOutcome::Kind::Failed, std::move(text)}; }

    // The multistatus body of a PROPFIND of the URL at `depth`, redirects followed.
    Result<std::string> propfind(std::string target, const char* depth) {
        Exchange x;
        x.method = "PROPFIND";
        x.url = std::move(target);
        // The content type given here replaces the form type that libcurl would add for a body set
        // through CURLOPT_POSTFIELDS.
        x.headers = {std::string("Depth: ") + depth, "Content-Type: application/xml"};
        x.body = kWebDavPropfindBody;
        x.follows_redirects = true;
        x.keep_body = true;
        // The time limit on the whole body holds for a depth of 0 as well as for a folder's
        // listing.
        x.listing = true;
        if (auto r = run(x); !r) return std::unexpected(Error{std::move(r.error().text), std::nullopt});
        return lossy_utf8(x.reply_body);
    }

    // For requests judged by their status alone: with neither `keep_body` nor a sink set, on_body
    // lets the reply's body go by.
    Result<void> simple(const char* method, std::string target, std::vector<std::string> headers) {
        Exchange x;
        x.method = method;
        x.url = std::move(target);
        x.headers = std::move(headers);
        auto r = run(x);
        if (!r) return std::unexpected(Error{std::move(r.error().text), std::nullopt});
        return {};
    }

    // Sends the request (following same-origin redirects where allowed) and checks the
    // final status.
    Result<void> run(Exchange& x) {
        const std::string first_url = x.url;
        // One turn per request sent. A followed redirect replaces only the URL, so the method,
        // headers and body go out again unchanged.
        for (int hop = 0;; ++hop) {
            auto r = perform_once(x);
            if (!r) return r;
            const bool redirect =
                x.status == 301 || x.status == 302 || x.status == 303 || x.status == 307 || x.status == 308;
            if (!(redirect && x.follows_redirects)) break;
            char* location = nullptr;
            // libcurl is not told to follow redirects itself; it only gives the Location here,
            // resolved to an absolute URL. The text belongs to the handle, so it is copied into
            // `x.url` before the next request.
            curl_easy_getinfo(curl_, CURLINFO_REDIRECT_URL, &location);
            if (!location) break;  // no Location: the status stands
            // Hop 0 is the first request. A redirect at hop 9 is the tenth and is followed; one at
            // hop 10 gives 11 > 10 and fails, so at most eleven requests go out.
            if (hop + 1 > kMaxRedirects)
                return std::unexpected(Error{"error following redirect for url (" + x.url + ")", std::nullopt});
            // Every request carries the login, which a redirect elsewhere would hand to another
            // server. The comparison is with the configured base, not the hop before, so a chain
            // cannot drift away step by step.
            if (!same_origin(location, base_url_))
                return std::unexpected(Error{
                    "error following redirect for url (" + x.url + "): a redirect to another server is not followed",
                    std::nullopt});
            x.url = location;
            x.reply_body.clear();
            x.upload_offset = 0;
        }
        // Redirects that were not followed end here too, as does a status of 0.
        if (!is_2xx(x.status)) return std::unexpected(Error{"HTTP " + http_status_display(x.status), std::nullopt});
        return {};
    }

    // Compares scheme, host and port as libcurl's own URL parser splits them. A URL that does not
    // parse or lacks one of the parts gives false, and the redirect is refused.
    static bool same_origin(const char* target, const std::string& base) {
        auto parts = [](const char* u, std::string& scheme, std::string& host, std::string& port) {
            CURLU* h = curl_url();
            if (!h) return false;
            bool ok = curl_url_set(h, CURLUPART_URL, u, 0) == CURLUE_OK;
            auto get = [&](CURLUPart part, std::string& out, unsigned flags) {
                // libcurl allocates the text, so it is copied out and then released with
                // curl_free.
                char* v = nullptr;
                if (curl_url_get(h, part, &v, flags) != CURLUE_OK) return false;
                out = v;
                curl_free(v);
                return true;
            };
            // CURLU_DEFAULT_PORT fills in the scheme's port where the URL names none: an https URL
            // without a port and one with ":443" both give 443 and match. The chain stops at the
            // first failure, and the handle is still released below.
            ok = ok && get(CURLUPART_SCHEME, scheme, 0) && get(CURLUPART_HOST, host, 0) &&
                 get(CURLUPART_PORT, port, CURLU_DEFAULT_PORT);
            curl_url_cleanup(h);
            return ok;
        };
        std::string s1, h1, p1, s2, h2, p2;
        if (!parts(target, s1, h1, p1) || !parts(base.c_str(), s2, h2, p2)) return false;
        return s1 == s2 && h1 == h2 && p1 == p2;
    }

    // Sends the request once. Success means that a reply came in full, whatever its status, which
    // run judges. It may run several times on one Exchange, so it first clears what the callbacks
    // recorded for the hop before.
    Result<void> perform_once(Exchange& x) {
        if (!curl_) return std::unexpected(Error{"builder error", std::nullopt});
        x.status = 0;
        x.headers_done = false;
        x.stop = Stop::None;
        x.last_down = x.last_up = 0;
        x.options = &options_;
        // Drops the options of the last request but keeps open connections, so every option needed
        // has to be set again below.
        curl_easy_reset(curl_);
        char errbuf[CURL_ERROR_SIZE] = {0};
        HeaderList headers;
        // An "Expect:" line without a value keeps libcurl from sending "Expect: 100-continue" and
        // holding back a larger body until the server answers it.
        bool built = headers.add(authorization_) && headers.add("Expect:");
        for (const auto& h : x.headers) built = built && headers.add(h);
        if (!built) return std::unexpected(Error{"builder error", std::nullopt});

        CURL* c = curl_;
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
        // Keeps libcurl from using signals for its timeouts, which do not mix with a program of
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_URL, x.url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        // A connection unused for longer than 90 seconds is not taken up again; a new one is
        // opened.
        curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, 90L);
        // The bare count goes to an option in milliseconds, so `reply` has to be a duration in
        // that unit.
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.reply.count()));
        // The first option has the certificate's chain checked, the second that it names the URL's
        // host. Both checks happen before the header with the login is sent.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // The library takes a file name as the path's text (UTF-8 where names are UTF-16).
        const std::string ca_file = options_.extra_ca_file ? path_utf8(*options_.extra_ca_file) : std::string();
        if (options_.extra_ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
        // Progress calls are off by default. Without this line on_progress would not run, and of
        // the time limits only the one on connecting would be left.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
        const std::string_view method = x.method;
        // CURLOPT_UPLOAD makes the request a PUT whose body is pulled through on_read. The known
        // size lets libcurl send a Content-Length instead of a chunked body.
        if (x.reader || method == "PUT") {
            curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(c, CURLOPT_READFUNCTION, on_read);
            curl_easy_setopt(c, CURLOPT_READDATA, &x);
            curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, on_seek);
            curl_easy_setopt(c, CURLOPT_SEEKDATA, &x);
            curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE,
                             static_cast<curl_off_t>(x.reader ? x.reader_size : x.body.size()));
        } else if (!x.body.empty()) {
            // CURLOPT_POSTFIELDS would make this a POST; the custom request changes the word sent
            // to `x.method`. libcurl reads the body straight from memory, also when it sends it
            // again, so on_read and on_seek are not used.
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, x.method);
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, x.body.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(x.body.size()));
        } else if (method == "GET") {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        } else {
            // Changes only the method's name: libcurl still handles the request like a GET and
            // takes a reply body if one comes.
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, x.method);
            curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
        }
        // Set just before the call, so the time spent connecting counts towards the limits in
        // on_progress.
        x.sent_at = x.last_activity = Clock::now();
        const CURLcode rc = curl_easy_perform(c);
        if (rc == CURLE_OK) return {};
        return std::unexpected(Error{failure_text(x, rc, errbuf), std::nullopt});
    }

    // Chooses the text by the limit that was hit, then by libcurl's code, and last by how far the
    // exchange had got.
    static std::string failure_text(const Exchange& x, CURLcode rc, const char* errbuf) {
        // libcurl does not fill the buffer for every error; when it is empty, the general text of
        // the code is used.
        const std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        const std::string sending = "error sending request for url (" + x.url + ")";
        switch (x.stop) {
            case Stop::ReplyTimeout:
            case Stop::IdleBeforeReply: return sending + ": operation timed out";
            case Stop::IdleInBody:
            case Stop::ListingTooSlow: return "error decoding response body: operation timed out";
            case Stop::ListingTooLarge: return "error decoding response body: the listing is larger than 256 MiB";
            // For a local stop the callers use the cancel flag or their own error text instead of
            // what is returned here.
            case Stop::Local:
            case Stop::None: break;
        }
        switch (rc) {
            case CURLE_URL_MALFORMAT:
            case CURLE_BAD_FUNCTION_ARGUMENT: return "builder error";
            case CURLE_TOO_MANY_REDIRECTS: return "error following redirect for url (" + x.url + ")";
            default: break;
        }
        // Once the headers are complete the failure lies in the body; before that, the request
        // counts as not sent.
        if (x.headers_done) return "request or response body error: " + detail;
        return sending + ": " + detail;
    }

    std::string base_url_;
    std::string authorization_;
    WebDavOptions options_;
    CURL* curl_ = nullptr;
};

}  // namespace

// Builds the base URL and the handle without sending a request, so a wrong login or an unreachable
// server shows at the first operation.
Result<std::unique_ptr<RemoteFs>> webdav_make_backend(const RemoteLocation& location, const WebDavOptions& options) {
    auto base = webdav_base_url(location);
    if (!base) return std::unexpected(std::move(base.error()));
    auto backend = std::make_unique<WebDavBackend>(std::move(*base), location.username, location.password, options);
    if (!backend->usable()) {
        // The handle may be missing because the curl library did not load. That reason tells the
        // user more, so it is asked for before falling back to the general text.
        if (auto loaded = curl_library().status(); !loaded) return std::unexpected(std::move(loaded.error()));
        return std::unexpected(Error{"builder error", std::nullopt});
    }
    return std::unique_ptr<RemoteFs>(std::move(backend));
}

// Lists the root folder once and drops the entries: an unreachable server, a refused login or a
// missing root thus fails here, not at the first use of the backend.
Result<std::unique_ptr<RemoteFs>> webdav_connect(const RemoteLocation& location, const WebDavOptions& options) {
    auto backend = webdav_make_backend(location, options);
    if (!backend) return backend;
    if (auto listed = (*backend)->list_dir(location.root_path); !listed)
        return std::unexpected(std::move(listed.error()));
    return backend;
}

}  // namespace tf
