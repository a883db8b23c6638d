#include "thumbnails/preview_state.h"

#include <fmt/format.h>

#include <utility>

#include "pane/file_entry.h"
#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "thumbnails/kinds.h"
#include "thumbnails/thumb_loader.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"
#include "util/repaint.h"
#include "util/utf8.h"

namespace tf {

PreviewTexture::PreviewTexture(TexturePort* port, TextureHandle handle, int width, int height, std::string name)
    : port_(port),
      handle_(handle),
      generation_(port != nullptr ? port->generation() : 0),
      width_(width),
      height_(height),
      name_(std::move(name)) {}

PreviewTexture::PreviewTexture(PreviewTexture&& other) noexcept
    : port_(std::exchange(other.port_, nullptr)),
      handle_(std::exchange(other.handle_, 0)),
      generation_(other.generation_),
      width_(other.width_),
      height_(other.height_),
      name_(std::move(other.name_)) {}

PreviewTexture& PreviewTexture::operator=(PreviewTexture&& other) noexcept {
    if (this != &other) {
        release();
        port_ = std::exchange(other.port_, nullptr);
        handle_ = std::exchange(other.handle_, 0);
        generation_ = other.generation_;
        width_ = other.width_;
        height_ = other.height_;
        name_ = std::move(other.name_);
    }
    return *this;
}

PreviewTexture::~PreviewTexture() { release(); }

TextureHandle PreviewTexture::handle() const {
    if (port_ == nullptr || port_->generation() != generation_) return 0;
    return handle_;
}

void PreviewTexture::release() {
    if (port_ != nullptr && handle_ != 0 && port_->generation() == generation_) port_->destroy(handle_);
    port_ = nullptr;
    handle_ = 0;
}

std::string preview_extension(const std::filesystem::path& path) {
    const auto name = path_last_name(path);
    if (!name || *name == "..") return {};
    return extension_of_name(lossy_utf8(*name));
}

PreviewState::Kind preview_kind_for_extension(std::string_view ext) {
    using Kind = PreviewState::Kind;
    if (is_image_extension(ext)) return Kind::ImageUri;
    if (is_pdf_extension(ext) || is_raw_extension(ext) || is_video_extension(ext) || is_office_document(ext))
        return Kind::Texture;
    return Kind::Text;
}

std::optional<std::string> read_preview_text(const std::filesystem::path& path) {
    // Regular files only, opened without blocking: a FIFO or a device never stalls the frame.
    auto file = platform::read_whole_file(path, static_cast<std::size_t>(kPreviewTextMaxBytes));
    if (!file || file->too_large) return std::nullopt;
    std::string& bytes = file->bytes;
    if (!is_valid_utf8(bytes)) return std::nullopt;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) continue;  // inside a character
        if (chars == kPreviewTextMaxChars) {
            bytes.resize(i);
            break;
        }
        ++chars;
    }
    return std::move(bytes);
}

std::string preview_texture_name(std::string_view ext, const std::filesystem::path& path) {
    const char* prefix = nullptr;
    if (is_image_extension(ext)) prefix = "image";
    else if (is_pdf_extension(ext)) prefix = "pdf";
    else if (is_raw_extension(ext)) prefix = "raw";
    else if (is_video_extension(ext) || is_office_document(ext)) prefix = "shell";
    if (prefix == nullptr) return {};
    return fmt::format("{}-quickview-{}", prefix, path_display(path));
}

std::optional<RgbaImage> make_preview_picture(const std::filesystem::path& path, std::string_view ext) {
    return make_picture(path, ext,
                        PictureSizes{kPreviewImageEdge, kPreviewPdfWidth, kPreviewRawBox, kPreviewShellSize});
}

PreviewState build_preview(const std::filesystem::path& path, bool local, TexturePort* textures,
                           const LoaderStart& start) {
    PreviewState state;
    state.path = path;
    state.textures = textures;
    // A virtual path (remote, archive) may look like a local one once its prefix is cut:
    // it never reaches the local disk.
    local = local && !is_virtual_path(path);
    const std::string ext = preview_extension(path);
    state.kind = preview_kind_for_extension(ext);
    if (state.kind == PreviewState::Kind::Text) {
        std::optional<std::string> text = local ? read_preview_text(path) : std::nullopt;
        if (text) state.text = std::move(*text);
        else state.kind = PreviewState::Kind::Unsupported;
        return state;
    }
    state.texture_name = preview_texture_name(ext, path);
    if (!local || !start) return state;
    auto [tx, rx] = make_channel<PreviewPicture>();
    auto body = [tx = std::move(tx), path, ext]() mutable {
        PreviewPicture picture;
        try {
            picture.image = make_preview_picture(path, ext);
        } catch (...) {
            picture.image.reset();  // a renderer that threw (or ran out of memory) gave no picture
        }
        (void)tx.send(std::move(picture));  // a closed view drops it
        request_repaint();
    };
    state.picture_rx = std::move(rx);
    if (!start(std::move(body))) state.picture_rx.reset();  // no thread: no picture
    return state;
}

bool collect_preview_picture(PreviewState& state) {
    if (!state.picture_rx) return false;
    PreviewPicture picture;
    const RecvStatus status = state.picture_rx->try_recv(picture);
    if (status == RecvStatus::Empty) return false;
    state.picture_rx.reset();
    if (status == RecvStatus::Value && picture.image && state.textures != nullptr) {
        const RgbaImage& image = *picture.image;
        const TextureHandle handle =
            state.textures->create_rgba(image.width, image.height, image.rgba, state.texture_name);
        if (handle != 0) state.texture.emplace(state.textures, handle, image.width, image.height, state.texture_name);
    }
    return true;
}

}  // namespace tf
