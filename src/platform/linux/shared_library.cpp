/*
 * Wraps a dlopen handle in a movable owner and reports failures as Error values with translated
 * text. open checks the name and loads the library, symbol looks addresses up through the handle,
 * and the destructor or a move assignment closes it. The dlerror state links the steps: it is
 * cleared before a dl call and read right after a failed one.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include "util/lang.h"

namespace tf::platform {
namespace {

std::string load_error_text(const std::string& name, const std::string& reason) {
    return std::string(tr("Impossible de charger ", "Cannot load ")) + name + std::string(tr(" : ", ": ")) + reason;
}

std::string last_dl_error() {
    // dlerror clears its message as it returns it, so it can be read once per failure; the text is
    // copied because later dl calls may overwrite it.
    const char* e = ::dlerror();
    return e ? std::string(e) : std::string(tr("raison inconnue", "unknown reason"));
}

}  // namespace

Result<SharedLibrary> SharedLibrary::open(const std::string& name) {
    if (name.empty())
        return std::unexpected(Error{load_error_text("\"\"", std::string(tr("nom vide", "empty name"))), std::nullopt});
    // A bare name goes through the loader's search path and an absolute path is used as is. A name
    // such as lib/foo.so would depend on the current directory, so it is refused.
    if (name.find('/') != std::string::npos && name.front() != '/')
        return std::unexpected(Error{
            load_error_text(name, std::string(tr("chemin relatif refuse", "relative path refused"))), std::nullopt});
    ::dlerror();
    // RTLD_NOW resolves undefined functions here, so a missing one fails the load and not a later
    // call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded afterwards.
    void* h = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return std::unexpected(Error{load_error_text(name, last_dl_error()), std::nullopt});
    SharedLibrary lib;
    lib.name_ = name;
    lib.handle_ = h;
    return lib;
}

SharedLibrary::SharedLibrary(SharedLibrary&& o) noexcept : name_(std::move(o.name_)), handle_(o.handle_) {
    // The source must give up the handle, or both destructors would call dlclose for a single
    // dlopen.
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
    // A symbol whose address is null counts as missing too; dlerror then has no text and the
    // reason reads as unknown.
    if (!p) return missing(last_dl_error());
    return p;
}

}  // namespace tf::platform
