#include "platform/shared_library.h"

// The lazily opened libraries, the same on every system: only SharedLibrary differs.
namespace tf::platform {

LazyLibrary::LazyLibrary(std::string file_name, std::span<const char* const> names)
    : default_name_(std::move(file_name)), names_(names) {}

namespace {

// Every state made, kept for the rest of the process: a caller may still hold the functions
// of a state that was replaced. The chain keeps each one reachable, so a leak check does not
// count memory kept on purpose.
struct KeptState {
    const void* state;
    const KeptState* older;
};
std::atomic<const KeptState*> g_kept_states{nullptr};

void keep(const void* state) {
    auto* kept = new KeptState{state, g_kept_states.load(std::memory_order_relaxed)};
    while (!g_kept_states.compare_exchange_weak(kept->older, kept, std::memory_order_release,
                                                std::memory_order_relaxed)) {}
}

}  // namespace

const LazyLibrary::State* LazyLibrary::load(const std::string& file_name) const {
    auto* state = new State{file_name, std::vector<void*>{}};
    keep(state);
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
            // A name given by use_file_name meanwhile wins; the fresh state is then unused
            // (and kept, as every state is).
            state_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel);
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
