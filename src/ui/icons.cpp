/*
 * Turns an icon, a size in points and a tint into a drawable image, and offers it as a plain item
 * or as a button. The size becomes a pixel count, which with the icon's index looks up a texture;
 * on a miss the parsed document is rendered at that size and uploaded. The tint is applied at draw
 * time, so one texture serves every colour. Parsed documents live apart from the textures, so a
 * new zoom or texture factory costs a render but no new parse. The documents are guarded by a
 * mutex, while the texture cache has no lock.
 */
#include "ui/icons.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/thread.h"
#include "ui/icon_raster.h"
#include "ui/icon_set.h"
#include "ui/style.h"
#include "ui/texture.h"

namespace tf::ui {
namespace {

struct Cache {
    std::unordered_map<std::uint32_t, ImTextureID> textures;  // (index << 16 | px)
    std::uint64_t generation = 0;
};

Cache& cache() {
    static Cache c;
    return c;
}

ImTextureID texture_for(IconName icon, int raster) {
    Cache& c = cache();
    if (c.generation != texture_generation()) {
        c.textures.clear();  // textures of a factory no longer in use: dropped, not destroyed
        c.generation = texture_generation();
    }
    // The pixel size must stay below 65536 to leave the index bits alone; icon_raster_px stops at
    // 4096. Index 5 at 32 pixels gives 5 x 65536 + 32 = 327712.
    const std::uint32_t key = static_cast<std::uint32_t>(icon.index()) << 16 | static_cast<std::uint32_t>(raster);
    if (auto it = c.textures.find(key); it != c.textures.end()) return it->second;
    ImTextureID tex = nullptr;
    const lucide::IconDoc& doc = lucide::icon_doc(icon);
    const lucide::SvgDocument* parsed = icon_documents().get(icon);
    if (auto img = parsed != nullptr ? parsed->render(raster, raster) : std::nullopt) {
        std::string label(doc.uri);
        label += '@';
        label += std::to_string(raster);
        tex = texture_factory().create_rgba(img->width, img->height, img->rgba, label);
    }
    // A null texture is stored too, so an icon that failed is not rendered again each frame, only
    // after the cache is cleared or the generation changes.
    c.textures.emplace(key, tex);
    return tex;
}

void record(const IconImage& img, ImVec2 pos) {
    std::string name = "icon:";
    name += img.icon.name();
    if (ProbeItem* it = probe_add(name, pos, ImVec2(pos.x + img.size_px, pos.y + img.size_px))) {
        it->icon = std::string(img.icon.name());
        it->tint = img.tint;
        it->size = img.points;
    }
}

}  // namespace

IconDocuments::IconDocuments() : parsed_(lucide::icon_docs().size()) {}

// The thread is taken out under the lock but joined after its release: the worker needs the same
// mutex to hand over its documents, so joining with it held would deadlock.
IconDocuments::~IconDocuments() {
    std::optional<platform::ScopedThread> worker;
    {
        std::lock_guard lock(mutex_);
        worker.swap(worker_);
    }
    if (worker) worker->join();
}

void IconDocuments::prepare() {
    std::lock_guard lock(mutex_);
    if (started_) return;
    // Set before the thread starts and never reset: if the start fails, later calls do nothing and
    // get() parses each document on demand.
    started_ = true;
    auto worker = platform::ScopedThread::start([this] {
        std::vector<std::optional<lucide::SvgDocument>> out(parsed_.size());
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = lucide::SvgDocument::parse(lucide::icon_docs()[i].svg);
        // Parsing is done by now, so the lock is held only for the moves. Slots already filled are
        // kept, because get() may have given out pointers into them.
        std::lock_guard done(mutex_);
        for (std::size_t i = 0; i < out.size(); ++i)
            if (!parsed_[i]) parsed_[i] = std::move(out[i]);
    });
    if (worker) worker_ = std::move(*worker);
}

const lucide::SvgDocument* IconDocuments::get(IconName icon) {
    // The worker is waited for first, so a document is never read while it may be written.
    std::optional<platform::ScopedThread> worker;
    {
        std::lock_guard lock(mutex_);
        worker.swap(worker_);
    }
    if (worker) worker->join();
    std::lock_guard lock(mutex_);
    // parsed_ keeps the size set in the constructor, so the address of a filled slot stays valid.
    // A document that fails to parse leaves its slot empty and is tried again on the next call.
    std::optional<lucide::SvgDocument>& slot = parsed_[icon.index()];
    if (!slot) slot = lucide::SvgDocument::parse(lucide::icon_doc(icon).svg);
    return slot ? &*slot : nullptr;
}

// Does not wait for the worker, whose documents count only once it has handed them over.
std::size_t IconDocuments::parsed() {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(parsed_.begin(), parsed_.end(), [](const auto& p) { return p.has_value(); }));
}

IconDocuments& icon_documents() {
    static IconDocuments d;
    return d;
}

int icon_raster_px(float size_points) {
    float fb = 1.0f;
    if (ImGui::GetCurrentContext() != nullptr) {
        const ImVec2 s = ImGui::GetIO().DisplayFramebufferScale;
        if (s.x > 0.0f) fb = s.x;
    }
    // 13 points at 1.25 pixels per point and a framebuffer scale of 2 give 32.5, rounded to 33.
    // The lower bound keeps a tiny or zero size at one pixel.
    const long v = std::lround(size_points * ui_style().pixels_per_point * fb);
    return static_cast<int>(std::clamp<long>(v, 1, 4096));
}

IconImage lucide_icon(IconName icon, float size_points, Rgba tint) {
    IconImage img;
    img.icon = icon;
    img.points = size_points;
    img.size_px = px(size_points);
    img.raster_px = icon_raster_px(size_points);
    img.tint = tint;
    img.texture = texture_for(icon, img.raster_px);
    return img;
}

void IconImage::draw(ImDrawList* dl, ImVec2 pos) const {
    if (dl != nullptr && texture != nullptr && tint.a > 0)
        dl->AddImage(texture, pos, ImVec2(pos.x + size_px, pos.y + size_px), ImVec2(0, 0), ImVec2(1, 1), col(tint));
    // Recorded even when nothing was drawn, so the probe also gets clipped, failed and fully clear
    // icons.
    record(*this, pos);
}

void IconImage::show() const {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // Read before ItemSize, which moves the cursor on to the next item.
    const ImVec2 pos = w->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size_px, pos.y + size_px));
    ImGui::ItemSize(bb.GetSize(), 0.0f);
    const bool visible = ImGui::ItemAdd(bb, 0);
    draw(visible ? w->DrawList : nullptr, pos);
}

Response lucide_icon_image(IconName icon, Rgba tint, float size_points) {
    const IconImage img = lucide_icon(icon, size_points, tint);
    // The name is pushed as a begin and end pair because a string_view need not end in a null
    // character.
    ImGui::PushID(icon.name().data(), icon.name().data() + icon.name().size());
    const ImGuiID id = ImGui::GetID("icon_button");
    ImGui::PopID();
    ButtonFrame look;
    look.framed = false;
    look.min_size = px(ImVec2(20, 20));
    ImVec2 at;
    const Response r = button_frame(id, img.size(), look, &at);
    std::string name = "icon_button:";
    name += icon.name();
    ProbeItem* it = probe_add(name, r.min, r.max);
    if (it != nullptr) {
        it->icon = std::string(icon.name());
        it->tint = tint;
        it->size = size_points;
    }
    ProbeScope scope(it);
    img.draw(ImGui::GetWindowDrawList(), at);
    return r;
}

std::size_t icon_cache_size() { return cache().textures.size(); }

void icon_cache_clear(bool destroy_textures) {
    Cache& c = cache();
    // Textures of an older generation came from another factory, so they are not given to the
    // current one to destroy; their entries are just dropped.
    if (destroy_textures && c.generation == texture_generation())
        for (auto& [key, tex] : c.textures)
            if (tex != nullptr) texture_factory().destroy(tex);
    c.textures.clear();
}

}  // namespace tf::ui
