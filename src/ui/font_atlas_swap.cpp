// The start's two atlases: the first fonts built at once, the atlas of every font built on a
// worker and put in the first one's place between two frames.
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "platform/thread.h"
#include "ui/font_atlas_build.h"
#include "ui/font_registry.h"
#include "ui/fonts.h"
#include "util/repaint.h"

namespace tf {

using namespace fonts_internal;

void fonts_build_first_then_all(ImFontAtlas* first, const FontBuildParams& p, std::function<void()> on_worker,
                                EveryFontBuild start) {
    Registry& r = reg();
    r.staged.reset();
    std::shared_ptr<const BuildPlan> plan = plan_build(p);
    std::vector<BuiltFont> fonts = build_fonts(first, *plan, plan->first_fonts);
    // Then every font, on a worker started now.
    auto staged = std::make_unique<StagedBuild>();
    staged->plan = plan;
    staged->generation = r.generation;
    staged->first_atlas = first;
    staged->atlas = std::make_unique<ImFontAtlas>();
    if (start == EveryFontBuild::AtOnce) staged->release();
    StagedBuild* job = staged.get();
    auto worker = platform::ScopedThread::start([job, on_worker = std::move(on_worker)] {
        job->go.wait();
        if (job->dropped.load(std::memory_order_acquire)) return;
        if (on_worker) on_worker();
        job->fonts = build_fonts(job->atlas.get(), *job->plan, job->plan->every_font);
        // The pixels the back end uploads, converted here too.
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        job->atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
        job->done.store(true, std::memory_order_release);
        request_repaint();  // the GUI puts it in place between two frames
    });
    if (!worker) {  // no thread: every font now
        fonts = build_fonts(first, *plan, plan->every_font);
        install_fonts(first, std::move(plan), std::move(fonts), false);
        return;
    }
    staged->worker = std::move(*worker);
    r.staged = std::move(staged);
    install_fonts(first, std::move(plan), std::move(fonts), true);
}

bool fonts_take_full_atlas() {
    Registry& r = reg();
    if (!r.staged || ImGui::GetCurrentContext() == nullptr) return false;
    StagedBuild& job = *r.staged;
    const bool current = job.generation == r.generation && r.first_fonts_only && r.atlas == job.first_atlas &&
                         ImGui::GetIO().Fonts == job.first_atlas;
    if (!current) {
        // Another build took its place: dropped once done (never waited for), or at once
        // while still held (it then builds nothing).
        if (job.done.load(std::memory_order_acquire) || !job.go.try_wait()) r.staged.reset();
        return false;
    }
    if (!job.done.load(std::memory_order_acquire) && !r.need_every_font) return false;
    job.release();       // a frame needs a font only it has: held no longer
    job.worker->join();  // done, or being built for that frame
    std::unique_ptr<StagedBuild> done = std::move(r.staged);
    r.own_atlas = std::move(done->atlas);
    r.replaced_atlas = done->first_atlas;
    // Its pixels are of no further use (its texture goes with this frame); its fonts stay
    // until the next frame starts, which no longer draws with them.
    done->first_atlas->ClearTexData();
    ImGui::GetIO().Fonts = r.own_atlas.get();
    install_fonts(r.own_atlas.get(), done->plan, std::move(done->fonts), false);
    ImGui::GetIO().FontDefault = r.by_style[static_cast<int>(TextStyle::Body)];
    return true;
}

bool fonts_first_fonts_only() { return reg().first_fonts_only; }

void fonts_release_every_font_build() {
    if (reg().staged) reg().staged->release();
}

}  // namespace tf
