#pragma once
// The process-wide thumbnail cache (`App.thumbnails`): one state per (path, size) pair,
// loaders on threads of their own (at most four at a time), and the finished pictures
// kept as GPU textures that the cache owns. Only the GUI thread touches the cache; the
// loaders share with it only the result channel and the in-flight counter.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "thumbnails/rgba_image.h"
#include "thumbnails/texture_port.h"
#include "util/channel.h"

namespace tf {

// The state of one (path, size) pair.
struct ThumbState {
    enum class Kind : std::uint8_t { Pending = 0, Failed = 1, Ready = 2 };
    Kind kind = Kind::Pending;
    TextureHandle texture = 0;  // Ready only, owned by the cache
    int width = 0, height = 0;  // Ready only, the texture's size in pixels
    bool operator==(const ThumbState&) const = default;
};

// A loader's message: the path and the size exactly as requested, and the picture when
// one could be made. The texture is made from it on the GUI thread.
struct ThumbnailResult {
    std::filesystem::path path;
    std::int32_t size = 0;
    std::optional<RgbaImage> image;
};

// The key of a request: the path by its components (repeated and trailing separators do
// not count, letter case does) and the size.
struct ThumbKey {
    std::string path;
    std::int32_t size = 0;
    bool operator==(const ThumbKey&) const = default;
};
struct ThumbKeyHash {
    std::size_t operator()(const ThumbKey& k) const noexcept;
};
ThumbKey thumb_key(const std::filesystem::path& path, std::int32_t size);

// Starts a loader body on a thread of its own; false when no thread could be started.
using LoaderStart = std::function<bool(std::function<void()> body)>;
// Detached threads of the platform with the usual stack size.
LoaderStart platform_loader_start();

inline constexpr std::uint64_t kMaxThumbnailLoaders = 4;

struct ThumbnailCache {
    ThumbnailCache();
    ~ThumbnailCache();  // destroys the textures it made
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    Sender<ThumbnailResult> result_tx;    // cloned into every loader
    Receiver<ThumbnailResult> result_rx;  // drained by collect_thumbnail_results
    std::unordered_map<ThumbKey, ThumbState, ThumbKeyHash> states;
    // Loaders started and not yet delivered; a loader decrements it after its send.
    std::shared_ptr<std::atomic<std::uint64_t>> in_flight = std::make_shared<std::atomic<std::uint64_t>>(0);

    // Installed by the window host; without it no texture can be made (results are Failed).
    TexturePort* textures = nullptr;
    std::uint64_t textures_generation = 0;
    LoaderStart start_loader = platform_loader_start();
    std::uint64_t loaders_started = 0;
};

// The state of (path, size), starting a loader for a pair never asked for while fewer
// than four run. At the limit the pair stays unknown (Pending is returned) so that a
// later frame asks again. `extension` is the lower-cased extension, already previewable.
ThumbState request_thumbnail(ThumbnailCache& cache, const std::filesystem::path& path, std::string_view extension,
                             std::int32_t size);

// Takes in every waiting result without blocking: a picture becomes a texture and the
// pair Ready, no picture makes it Failed for the rest of the run.
void collect_thumbnail_results(ThumbnailCache& cache);

// "thumb-{size}-{path}", the name of a thumbnail's texture.
std::string thumbnail_texture_name(std::int32_t size, const std::filesystem::path& path);

}  // namespace tf
