#include "platform/shared_library.h"

#include <dlfcn.h>

#include "util/lang.h"

namespace tf::platform {
namespace {

std::string load_error_text(const std::string& name, const std::string& reason) {
    return std::string(tr("Impossible de charger ", "Cannot load ")) + name + std::string(tr(" : ", ": ")) + reason;
}

std::string last_dl_error() {
    const char* e = ::dlerror();
    return e ? std::string(e) : std::string(tr("raison inconnue", "unknown reason"));
}

}  // namespace

Result<SharedLibrary> SharedLibrary::open(const std::string& name) {
    if (name.empty())
        return std::unexpected(Error{load_error_text("\"\"", std::string(tr("nom vide", "empty name"))), std::nullopt});
    if (name.find('/') != std::string::npos && name.front() != '/')
        return std::unexpected(Error{
            load_error_text(name, std::string(tr("chemin relatif refuse", "relative path refused"))), std::nullopt});
    ::dlerror();
    void* h = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return std::unexpected(Error{load_error_text(name, last_dl_error()), std::nullopt});
    SharedLibrary lib;
    lib.name_ = name;
    lib.handle_ = h;
    return lib;
}

SharedLibrary::SharedLibrary(SharedLibrary&& o) noexcept : name_(std::move(o.name_)), handle_(o.handle_) {
    o.handle_ = nullptr;
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& o) noexcept {
    if (this != &o) {
        if (handle_) ::dlclose(handle_);
        name_ = std::move(o.name_);
        handle_ = o.handle_;
        o.handle_ = nullptr;
    }
    return *this;
}

SharedLibrary::~SharedLibrary() {
    if (handle_) ::dlclose(handle_);
}

Result<void*> SharedLibrary::symbol(const char* symbol) const {
    auto missing = [&](const std::string& reason) {
        return std::unexpected(Error{std::string(tr("Impossible de trouver ", "Cannot find ")) + symbol +
                                         std::string(tr(" dans ", " in ")) + name_ + std::string(tr(" : ", ": ")) +
                                         reason,
                                     std::nullopt});
    };
    if (!handle_) return missing(std::string(tr("bibliotheque non chargee", "library not loaded")));
    ::dlerror();
    void* p = ::dlsym(handle_, symbol);
    if (!p) return missing(last_dl_error());
    return p;
}

LazyLibrary::LazyLibrary(std::string file_name, std::span<const char* const> names)
    : default_name_(std::move(file_name)), names_(names) {}

const LazyLibrary::State* LazyLibrary::load(const std::string& file_name) const {
    auto* state = new State{file_name, std::vector<void*>{}};
    auto lib = SharedLibrary::open(file_name);
    if (!lib) {
        state->functions = std::unexpected(std::move(lib.error()));
        return state;
    }
    std::vector<void*> found;
    found.reserve(names_.size());
    for (const char* n : names_) {
        auto p = lib->symbol(n);
        if (!p) {
            state->functions = std::unexpected(std::move(p.error()));
            return state;  // the library is closed when `lib` is dropped
        }
        found.push_back(*p);
    }
    lib->keep_loaded();
    state->functions = std::move(found);
    return state;
}

const Result<std::vector<void*>>& LazyLibrary::functions() {
    const State* s = state_.load(std::memory_order_acquire);
    if (!s) {
        std::call_once(once_, [this] {
            const State* fresh = load(default_name_);
            const State* expected = nullptr;
            // A name given by use_file_name meanwhile wins; the fresh state is then unused.
            if (!state_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) delete fresh;
        });
        s = state_.load(std::memory_order_acquire);
    }
    return s->functions;
}

Result<void> LazyLibrary::status() {
    const auto& f = functions();
    if (!f) return std::unexpected(f.error());
    return {};
}

const char* LazyLibrary::failure_text() {
    const auto& f = functions();
    return f ? "" : f.error().text.c_str();
}

std::string LazyLibrary::file_name() {
    functions();
    return state_.load(std::memory_order_acquire)->file_name;
}

void LazyLibrary::use_file_name(const std::string& file_name) {
    state_.store(load(file_name.empty() ? default_name_ : file_name), std::memory_order_release);
}

}  // namespace tf::platform
