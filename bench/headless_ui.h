#pragma once
// A headless ImGui context for frame-time benchmarks: the program's fonts and style, no
// window and no renderer (frames are rendered to draw lists). Textures come from a factory
// that only hands out ids; shell icons are absent (XDG_DATA_DIRS points nowhere), so every
// row draws its Lucide icon. frame() times one whole frame of a body and keeps the times.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "ui/style.h"
#include "ui/texture.h"

namespace tf::bench {

class IdTextures final : public tf::ui::TextureFactory {
public:
    ImTextureID create_rgba(int, int, std::span<const std::uint8_t>, std::string_view) override {
        return reinterpret_cast<ImTextureID>(++next_);
    }
    void destroy(ImTextureID) override {}

private:
    std::intptr_t next_ = 1000;
};

struct Headless {
    Headless() {
        ::setenv("XDG_DATA_DIRS", "/nonexistent-tf-bench", 1);
        ::setenv("XDG_DATA_HOME", "/nonexistent-tf-bench", 1);
        tf::ui::set_texture_factory(&textures);
        ctx = ImGui::CreateContext();
        ImGui::SetCurrentContext(ctx);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1440, 880);
        io.DeltaTime = 1.0f / 60.0f;
        tf::apply_style(tf::Theme::Dark, 15.0f, 1.0f);
    }
    ~Headless() {
        tf::style_shutdown();
        ImGui::DestroyContext(ctx);
        tf::ui::set_texture_factory(nullptr);
    }
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    template <class Body>
    void frame(Body&& body) {
        const auto t0 = std::chrono::steady_clock::now();
        draw(body);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        max_ms = std::max(max_ms, ms);
        times.push_back(ms);
    }
    void reset_times() {
        max_ms = 0;
        times.clear();
    }
    double percentile(double p) {
        if (times.empty()) return 0;
        std::vector<double> t = times;
        std::sort(t.begin(), t.end());
        return t[std::min(t.size() - 1, static_cast<std::size_t>(p * static_cast<double>(t.size())))];
    }
    void report(benchmark::State& state) {
        state.counters["p99_ms"] = percentile(0.99);
        state.counters["max_ms"] = max_ms;
    }
    template <class Body>
    void draw(Body&& body) {
        ImGuiIO& io = ImGui::GetIO();
        if (tf::style_before_frame() || !io.Fonts->IsBuilt()) {
            unsigned char* px = nullptr;
            int w = 0, h = 0;
            io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
            io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
        }
        ImGui::NewFrame();
        body();
        ImGui::Render();
    }
    IdTextures textures;
    ImGuiContext* ctx = nullptr;
    double max_ms = 0;  // the slowest frame measured
    std::vector<double> times;
};

}  // namespace tf::bench
