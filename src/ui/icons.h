#pragma once
// Lucide icons for the GUI: `lucide_icon` turns a name, a size in points and
// a tint into an image, rasterised once per (icon, pixel size) (ui/icon_raster.h) at
// round(size x zoom x framebuffer scale) pixels and kept as a texture (texture.h). The
// documents are white, so the tint colours them (alpha included).
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include <imgui.h>

#include "platform/thread.h"
#include "ui/draw.h"
#include "ui/icon_names.h"
#include "ui/icon_raster.h"
#include "ui/palette.h"

namespace tf::ui {

struct IconImage {
    IconName icon = "x";
    ImTextureID texture = nullptr;  // null when the rasteriser failed: nothing is drawn
    float points = 0;               // requested size
    float size_px = 0;              // ImGui units (points x zoom)
    int raster_px = 0;              // pixels of the texture
    Rgba tint;

    ImVec2 size() const { return ImVec2(size_px, size_px); }
    // Adds the image to the current layout: exactly size x size, also with a clear tint.
    void show() const;
    // Draws it with its top-left corner at `pos`, without layout (inside a widget).
    void draw(ImDrawList* dl, ImVec2 pos) const;
};

// No drawing; rasterises on the first use of this pixel size. Allocates nothing on a hit.
IconImage lucide_icon(IconName icon, float size_points, Rgba tint);

// A frameless icon-only button: the icon at `size_points` (13 by default), the button at
// least 20 x 20. Identity: the icon name under the current ID stack (push an ID for
// repeated icons).
Response lucide_icon_image(IconName icon, Rgba tint, float size_points = 13.0f);

// The raster size for a size in points under the live zoom and framebuffer scale.
int icon_raster_px(float size_points);

// The parsed documents of the icon set, each parsed when first asked for, or all of them
// on a worker by prepare() (once), which hands them over as it ends: get() waits for it.
class IconDocuments {
public:
    IconDocuments();
    ~IconDocuments();  // waits for the worker
    IconDocuments(const IconDocuments&) = delete;
    IconDocuments& operator=(const IconDocuments&) = delete;
    void prepare();
    // Null when the document does not parse. The document stays as long as this object.
    const lucide::SvgDocument* get(IconName icon);
    std::size_t parsed();  // how many icons have theirs

private:
    std::mutex mutex_;
    std::vector<std::optional<lucide::SvgDocument>> parsed_;
    std::optional<platform::ScopedThread> worker_;
    bool started_ = false;
};

// The program's: icons are rendered from these. Prepared at start while the window is made,
// so the first frame only renders.
IconDocuments& icon_documents();

// Cache control (tests, and when the GL context goes away).
std::size_t icon_cache_size();
void icon_cache_clear(bool destroy_textures);

}  // namespace tf::ui
