// The libcurl functions the program calls, each with the library's own name and
// prototype (the header checks them), forwarding to the library opened when first used.
#include "remote/curl_loader.h"

#include <curl/curl.h>

#include <cstdarg>

namespace {

// clang-format off
#define TF_CURL_FUNCTIONS(X)                                                                       \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_reset) X(curl_easy_perform) \
    X(curl_easy_setopt) X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_free) X(curl_slist_append) \
    X(curl_slist_free_all) X(curl_url) X(curl_url_cleanup) X(curl_url_get) X(curl_url_set)
// clang-format on

enum Index : std::size_t { TF_LAZY_INDEX(TF_CURL_FUNCTIONS) };
constexpr const char* kNames[] = {TF_LAZY_NAMES(TF_CURL_FUNCTIONS)};

// The library's function `f`, null when the library could not be loaded.
#define TF_CURL(f) reinterpret_cast<decltype(&(::f))>(tf::curl_library().function(i_##f))

using tf::platform::call_if;
using tf::platform::call_or;

}  // namespace

tf::platform::LazyLibrary& tf::curl_library() {
    static platform::LazyLibrary lib(TF_CURL_SONAME, kNames);
    return lib;
}

extern "C" {

CURLcode curl_global_init(long flags) { return call_or(TF_CURL(curl_global_init), CURLE_FAILED_INIT, flags); }
CURL* curl_easy_init(void) { return call_or(TF_CURL(curl_easy_init), nullptr); }
void curl_easy_cleanup(CURL* curl) { call_if(TF_CURL(curl_easy_cleanup), curl); }
void curl_easy_reset(CURL* curl) { call_if(TF_CURL(curl_easy_reset), curl); }
CURLcode curl_easy_perform(CURL* curl) { return call_or(TF_CURL(curl_easy_perform), CURLE_FAILED_INIT, curl); }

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
    return call_or(TF_CURL(curl_easy_strerror), tf::curl_library().failure_text(), code);
}
void curl_free(void* p) { call_if(TF_CURL(curl_free), p); }
struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    return call_or(TF_CURL(curl_slist_append), nullptr, list, text);
}
void curl_slist_free_all(struct curl_slist* list) { call_if(TF_CURL(curl_slist_free_all), list); }
CURLU* curl_url(void) { return call_or(TF_CURL(curl_url), nullptr); }
void curl_url_cleanup(CURLU* handle) { call_if(TF_CURL(curl_url_cleanup), handle); }
CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
    return call_or(TF_CURL(curl_url_get), CURLUE_BAD_HANDLE, handle, what, part, flags);
}
CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
    return call_or(TF_CURL(curl_url_set), CURLUE_BAD_HANDLE, handle, what, part, flags);
}

}  // extern "C"
