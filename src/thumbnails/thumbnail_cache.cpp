/*
 * Turns requests into cached states in two steps: request_thumbnail looks a pair up and, when it
 * is new and a slot is free, enters it as Pending and starts a loader; collect_thumbnail_results
 * later takes the loader's message from the channel, uploads the pixels and settles the pair as
 * Ready or Failed. Both first drop the Ready states of a replaced renderer, so that no handle of
 * an older generation is returned or destroyed. Both build their key with thumb_key, which is how
 * a result finds its pair again.
 */
#include "thumbnails/thumbnail_cache.h"

#include <fmt/format.h>

#include "platform/file_ops.h"
#include "thumbnails/thumb_loader.h"
#include "util/path_compare.h"

namespace tf {
namespace {

constexpr std::size_t kLoaderStackBytes = std::size_t{8} << 20;

// Textures of an earlier renderer are gone with it: forget them, without destroying.
void follow_texture_generation(ThumbnailCache& cache) {
    if (cache.textures == nullptr || cache.textures->generation() == cache.textures_generation) return;
    cache.textures_generation = cache.textures->generation();
    // Only Ready entries hold a texture, so Pending and Failed ones stay. An erased pair counts as
    // never asked for and gets a new loader at a later request.
    std::erase_if(cache.states, [](const auto& kv) { return kv.second.kind == ThumbState::Kind::Ready; });
}

}  // namespace

std::size_t ThumbKeyHash::operator()(const ThumbKey& k) const noexcept {
    return std::hash<std::string>{}(k.path) ^ (std::hash<std::int32_t>{}(k.size) * 0x9e3779b97f4a7c15ull);
}

ThumbKey thumb_key(const std::filesystem::path& path, std::int32_t size) {
    ThumbKey key;
    key.size = size;
    const std::string& text = path_utf8(path);
    PathComponentCursor cursor(text);
    std::string_view part;
    bool root = !text.empty() && (text.front() == '/' || is_virtual_path(path));
    // The root component is copied without a separator of its own: "/home//a/" gives "/", then
    // "home" straight after it, then "/a", so the key is "/home/a".
    while (cursor.next(part)) {
        if (root) {
            key.path += part;  // "/" or "\"
            root = false;
            continue;
        }
        if (!key.path.empty() && key.path.back() != '/' && key.path.back() != '\\') key.path += '/';
        key.path += part;
    }
    return key;
}

LoaderStart platform_loader_start() {
    return
        [](std::function<void()> body) { return platform::spawn_detached_thread(std::move(body), kLoaderStackBytes); };
}

ThumbnailCache::ThumbnailCache() {
    auto [tx, rx] = make_channel<ThumbnailResult>();
    result_tx = std::move(tx);
    result_rx = std::move(rx);
}

ThumbnailCache::~ThumbnailCache() {
    if (textures == nullptr || textures->generation() != textures_generation) return;
    for (auto& [key, state] : states)
        if (state.kind == ThumbState::Kind::Ready && state.texture != 0) textures->destroy(state.texture);
}

std::string thumbnail_texture_name(std::int32_t size, const std::filesystem::path& path) {
    return fmt::format("thumb-{}-{}", size, path_utf8(path));
}

ThumbState request_thumbnail(ThumbnailCache& cache, const std::filesystem::path& path, std::string_view extension,
                             std::int32_t size) {
    follow_texture_generation(cache);
    ThumbKey key = thumb_key(path, size);
    if (auto it = cache.states.find(key); it != cache.states.end()) return it->second;
    // Only this thread raises the counter, so between this check and the increment below it can
    // only fall, and the limit holds.
    if (cache.in_flight->load() >= kMaxThumbnailLoaders) return ThumbState{};  // turned away: asked again later
    auto& state = cache.states[std::move(key)];
    state = ThumbState{};
    // Counted before the thread starts: a fast loader could otherwise subtract first and wrap the
    // unsigned counter.
    cache.in_flight->fetch_add(1);
    LoaderInputs in{path, std::string(extension), size, cache.result_tx, cache.in_flight};
    const bool started = cache.start_loader &&
                         cache.start_loader([in = std::move(in)]() mutable { thumb_loader_thread(std::move(in)); });
    if (!started) {
        // No thread: the pair fails for good and its slot is free again.
        cache.in_flight->fetch_sub(1);
        state.kind = ThumbState::Kind::Failed;
        return state;
    }
    ++cache.loaders_started;
    return state;
}

void collect_thumbnail_results(ThumbnailCache& cache) {
    follow_texture_generation(cache);
    ThumbnailResult r;
    while (cache.result_rx.try_recv(r) == RecvStatus::Value) {
        ThumbState next;
        next.kind = ThumbState::Kind::Failed;
        if (r.image && cache.textures != nullptr && r.image->width > 0 && r.image->height > 0) {
            const TextureHandle t = cache.textures->create_rgba(r.image->width, r.image->height, r.image->rgba,
                                                                thumbnail_texture_name(r.size, r.path));
            if (t != 0) next = ThumbState{ThumbState::Kind::Ready, t, r.image->width, r.image->height};
        }
        ThumbState& slot = cache.states[thumb_key(r.path, r.size)];
        // If the pair already holds another texture, it is destroyed here, because overwriting the
        // state would lose its handle.
        if (slot.kind == ThumbState::Kind::Ready && slot.texture != 0 && slot.texture != next.texture && cache.textures)
            cache.textures->destroy(slot.texture);
        slot = next;
        r = ThumbnailResult{};
    }
}

}  // namespace tf
