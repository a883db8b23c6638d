#pragma once
// Shared libraries the program opens at run time, when a feature first needs them, and
// the functions looked up in them. Names are file names the system's dynamic loader
// resolves in its own library folders (never the current folder), or absolute paths.
#include <atomic>
#include <mutex>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "util/error.h"

namespace tf::platform {

// One opened library, closed when dropped (unless kept loaded). Move-only.
class SharedLibrary {
public:
    SharedLibrary() = default;
    // `name` is a bare file name such as "libcurl.so.4", searched where the libraries a
    // program is linked with are searched, or an absolute path. An empty name or a
    // relative path (which would depend on the current folder) is refused.
    // Error: "Cannot load NAME: reason" / "Impossible de charger NAME : raison".
    static Result<SharedLibrary> open(const std::string& name);
    SharedLibrary(SharedLibrary&& o) noexcept;
    SharedLibrary& operator=(SharedLibrary&& o) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    bool is_open() const { return handle_ != nullptr; }
    const std::string& name() const { return name_; }
    // The address of `symbol`. Error: "Cannot find SYMBOL in NAME: reason" /
    // "Impossible de trouver SYMBOL dans NAME : raison".
    Result<void*> symbol(const char* symbol) const;
    // Leaves the library loaded for the rest of the process: its functions stay callable
    // after this handle is dropped.
    void keep_loaded() { handle_ = nullptr; }

private:
    std::string name_;
    void* handle_ = nullptr;
};

// The functions of one library, opened and looked up together the first time they are
// asked for (once, from any thread) and kept for the rest of the process. Either every
// function is found or none is used.
class LazyLibrary {
public:
    // `names` must outlive the object (a static table of the caller).
    LazyLibrary(std::string file_name, std::span<const char* const> names);

    // The addresses in the order of the names, or the reason the library is not usable.
    const Result<std::vector<void*>>& functions();
    // The address of the function at `index` of the names, null when not loaded.
    void* function(std::size_t index) {
        const auto& f = functions();
        return f ? (*f)[index] : nullptr;
    }
    // Loads the library if not done yet; the reason it is not usable.
    Result<void> status();
    // The reason the library is not usable ("" when it is), kept for the rest of the
    // process (for a library function that returns a text).
    const char* failure_text();
    // The library's file name in use.
    std::string file_name();

    // Loads `file_name` now and uses it from here on, in place of the library named at
    // construction (a test of a library that cannot be loaded names one that does not
    // exist); an empty name goes back to the library named at construction.
    void use_file_name(const std::string& file_name);

private:
    struct State {
        std::string file_name;
        Result<std::vector<void*>> functions;
    };
    const State* load(const std::string& file_name) const;

    std::string default_name_;
    std::span<const char* const> names_;
    std::once_flag once_;
    // Never freed: a caller may still hold the functions of a state that was replaced.
    std::atomic<const State*> state_{nullptr};
};

// Calls a looked-up function when it was found, else gives `failure` (the library's own
// failure value), for the functions that forward to a library opened when first used.
template <class Fn, class Failure, class... A>
auto call_or(Fn fn, Failure failure, A... args) -> decltype(fn(args...)) {
    if (fn) return fn(args...);
    return failure;
}

// The same for a function that returns nothing: nothing is done when it was not found.
template <class Fn, class... A>
void call_if(Fn fn, A... args) {
    if (fn) fn(args...);
}

}  // namespace tf::platform

// The index and name tables of a list of function names given as an X-macro
// (`#define LIST(X) X(name_a) X(name_b)`): `enum Index : std::size_t { TF_LAZY_INDEX(LIST) };`
// and `constexpr const char* kNames[] = {TF_LAZY_NAMES(LIST)};`.
#define TF_LAZY_INDEX_ENTRY(f) i_##f,
#define TF_LAZY_NAME_ENTRY(f) #f,
#define TF_LAZY_INDEX(LIST) LIST(TF_LAZY_INDEX_ENTRY)
#define TF_LAZY_NAMES(LIST) LIST(TF_LAZY_NAME_ENTRY)
