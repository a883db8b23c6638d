#pragma once
// The quick view's record (`App.preview`): what is shown for one file, built once when
// the view opens. Text is read at once; pictures are made on a loader thread of their own
// and arrive on a channel the state holds, to become a texture on the GUI thread. Dropping
// the state drops the channel (a late picture is thrown away) and frees the texture.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "thumbnails/rgba_image.h"
#include "thumbnails/texture_port.h"
#include "thumbnails/thumbnail_cache.h"
#include "util/channel.h"

namespace tf {

// The largest text file shown, in bytes (a file of exactly this size is shown).
inline constexpr std::uint64_t kPreviewTextMaxBytes = 2'097'152;
// The text shown is cut after this many characters (Unicode scalar values).
inline constexpr std::size_t kPreviewTextMaxChars = 200'000;
// Pictures are fitted into these sizes (never enlarged): images into a square of 2048,
// PDF first pages 1000 wide, camera RAW photos into 1400 x 1400, videos and office
// documents into a square of 1000.
inline constexpr int kPreviewImageEdge = 2048;
inline constexpr int kPreviewPdfWidth = 1000;
inline constexpr unsigned kPreviewRawBox = 1400;
inline constexpr int kPreviewShellSize = 1000;

// One texture made through a port, destroyed with its holder (unless the port's textures
// were invalidated meanwhile: then it is forgotten).
class PreviewTexture {
public:
    PreviewTexture() = default;
    PreviewTexture(TexturePort* port, TextureHandle handle, int width, int height, std::string name);
    PreviewTexture(PreviewTexture&& other) noexcept;
    PreviewTexture& operator=(PreviewTexture&& other) noexcept;
    PreviewTexture(const PreviewTexture&) = delete;
    PreviewTexture& operator=(const PreviewTexture&) = delete;
    ~PreviewTexture();

    // The handle while it is valid (0 once the port changed renderer).
    TextureHandle handle() const;
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& name() const { return name_; }

private:
    void release();
    TexturePort* port_ = nullptr;
    TextureHandle handle_ = 0;
    std::uint64_t generation_ = 0;
    int width_ = 0, height_ = 0;
    std::string name_;
};

// A loader's message: the picture, or nothing when none could be made.
struct PreviewPicture {
    std::optional<RgbaImage> image;
};

struct PreviewState {
    enum class Kind : std::uint8_t { Text = 0, ImageUri = 1, Texture = 2, Unsupported = 3 };
    Kind kind = Kind::Unsupported;
    std::filesystem::path path;  // the previewed file, as the pane gave it
    std::string text;            // Text: at most kPreviewTextMaxChars characters
    // The window's measure of `text` (GUI units) at the font size it was taken for; the
    // text does not change, so it is measured again only when the font size does.
    struct TextExtent {
        float font_size = 0, width = 0, height = 0;
    };
    TextExtent text_extent;

    // ImageUri and Texture: the texture once the picture arrived; absent while it loads
    // and when it could not be made.
    std::optional<PreviewTexture> texture;
    // The loader's channel while its picture has not arrived.
    std::optional<Receiver<PreviewPicture>> picture_rx;
    // The name the texture is made under ("pdf-quickview-{path}", ...).
    std::string texture_name;
    TexturePort* textures = nullptr;

    // A picture is still being made.
    bool loading() const { return picture_rx.has_value(); }
};

// The lower-cased text after the last '.' of the path's file name; empty for a name without
// '.', one whose only '.' is its first character, "..", and a path without a name.
std::string preview_extension(const std::filesystem::path& path);

// The kind an extension (lower case, possibly empty) is previewed as, before any file is
// read: Text stands for "read it as text".
PreviewState::Kind preview_kind_for_extension(std::string_view extension);

// The text of a regular local file that holds valid UTF-8 (a byte-order mark is kept) and
// at most kPreviewTextMaxBytes, cut after kPreviewTextMaxChars characters; nothing for any
// other file (too large, unreadable, not UTF-8, a FIFO, a device, a folder).
std::optional<std::string> read_preview_text(const std::filesystem::path& path);

// "image-quickview-{}", "pdf-quickview-{}", "raw-quickview-{}" or "shell-quickview-{}"
// with the path; empty for a kind without a picture.
std::string preview_texture_name(std::string_view extension, const std::filesystem::path& path);

// The picture of a previewable file at the quick view's sizes (nothing when it cannot be
// made). Blocks while the renderer works: loader threads call it.
std::optional<RgbaImage> make_preview_picture(const std::filesystem::path& path, std::string_view extension);

// Builds the state for `path`. `local` false (a remote or archive entry): nothing on the
// local disk is read, images end as ImageUri without a picture, PDF, RAW, video and office
// files as Texture without a picture, anything else as Unsupported. Pictures are made on a
// loader started through `start` (no loader: no picture).
PreviewState build_preview(const std::filesystem::path& path, bool local, TexturePort* textures,
                           const LoaderStart& start);

// Takes in the loader's picture when it has arrived (never blocks) and makes its texture.
// True when the state changed.
bool collect_preview_picture(PreviewState& state);

}  // namespace tf
