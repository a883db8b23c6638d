// The libcurl functions the program calls, each with the library's own name and
// prototype (the header checks them), forwarding to the library opened when first used.
#include "remote/curl_loader.h"

#include <curl/curl.h>

#include <cstdarg>

#include "platform/shared_library.h"

namespace {

#define TF_CURL_FUNCTIONS(X)                                                                       \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_reset) X(curl_easy_perform) \
    X(curl_easy_setopt) X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_free) X(curl_slist_append) \
    X(curl_slist_free_all) X(curl_url) X(curl_url_cleanup) X(curl_url_get) X(curl_url_set)

enum Index : std::size_t {
#define TF_INDEX(f) i_##f,
    TF_CURL_FUNCTIONS(TF_INDEX)
#undef TF_INDEX
};

constexpr const char* kNames[] = {
#define TF_NAME(f) #f,
    TF_CURL_FUNCTIONS(TF_NAME)
#undef TF_NAME
};

tf::platform::LazyLibrary& library() {
    static tf::platform::LazyLibrary lib(tf::kCurlLibraryFile, kNames);
    return lib;
}

// The library's function `f`, null when the library could not be loaded.
#define TF_CURL(f) reinterpret_cast<decltype(&(::f))>(library().function(i_##f))

// The reason the library is not usable, kept for the life of the process.
const char* load_failure_text() {
    const auto& f = library().functions();
    return f ? "" : f.error().text.c_str();
}

}  // namespace

namespace tf {

Result<void> curl_library_status() {
    const auto& f = library().functions();
    if (!f) return std::unexpected(f.error());
    return {};
}

void curl_library_use_file_name(const std::string& file_name) { library().use_file_name(file_name); }

}  // namespace tf

extern "C" {

CURLcode curl_global_init(long flags) {
    auto f = TF_CURL(curl_global_init);
    return f ? f(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
    auto f = TF_CURL(curl_easy_init);
    return f ? f() : nullptr;
}

void curl_easy_cleanup(CURL* curl) {
    if (auto f = TF_CURL(curl_easy_cleanup)) f(curl);
}

void curl_easy_reset(CURL* curl) {
    if (auto f = TF_CURL(curl_easy_reset)) f(curl);
}

CURLcode curl_easy_perform(CURL* curl) {
    auto f = TF_CURL(curl_easy_perform);
    return f ? f(curl) : CURLE_FAILED_INIT;
}

// The one argument is read by the option's type range, as the library's headers number
// the options, and passed on with that type.
CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
    auto f = TF_CURL(curl_easy_setopt);
    if (!f) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        rc = f(curl, option, va_arg(ap, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        rc = f(curl, option, va_arg(ap, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using AnyFunction = void (*)(void);
        rc = f(curl, option, va_arg(ap, AnyFunction));
    } else if (option < CURLOPTTYPE_BLOB) {
        rc = f(curl, option, va_arg(ap, curl_off_t));
    } else if (option < CURLOPTTYPE_BLOB + 10000) {
        rc = f(curl, option, va_arg(ap, struct curl_blob*));
    } else {
        rc = CURLE_UNKNOWN_OPTION;
    }
    va_end(ap);
    return rc;
}

// Every piece of information is written through the one pointer argument.
CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
    auto f = TF_CURL(curl_easy_getinfo);
    if (!f) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    void* out = va_arg(ap, void*);
    va_end(ap);
    return f(curl, info, out);
}

const char* curl_easy_strerror(CURLcode code) {
    auto f = TF_CURL(curl_easy_strerror);
    return f ? f(code) : load_failure_text();
}

void curl_free(void* p) {
    if (auto f = TF_CURL(curl_free)) f(p);
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    auto f = TF_CURL(curl_slist_append);
    return f ? f(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
    if (auto f = TF_CURL(curl_slist_free_all)) f(list);
}

CURLU* curl_url(void) {
    auto f = TF_CURL(curl_url);
    return f ? f() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
    if (auto f = TF_CURL(curl_url_cleanup)) f(handle);
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
    auto f = TF_CURL(curl_url_get);
    return f ? f(handle, what, part, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
    auto f = TF_CURL(curl_url_set);
    return f ? f(handle, what, part, flags) : CURLUE_BAD_HANDLE;
}

}  // extern "C"
