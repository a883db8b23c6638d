/*
 * Takes the place of the program's texture factory while an instance lives: the constructor
 * installs it and the destructor leaves none installed, so lifetimes must not overlap. Destroying
 * a texture only marks its record, so ids stay unique and a test can still look up a freed one.
 */
#pragma once
// A texture factory for headless tests: records every texture created and destroyed,
// keeps a copy of the pixels, and hands out small increasing ids.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/texture.h"

namespace tf::ui::test {

struct FakeTexture {
    std::intptr_t id = 0;
    int width = 0, height = 0;
    std::string label;
    std::vector<std::uint8_t> rgba;
    bool destroyed = false;

    // Four bytes a pixel, alpha last, rows unpadded: at width 4, pixel (1, 2) has its alpha at (2
    // * 4 + 1) * 4 + 3 = 39.
    std::uint8_t alpha(int x, int y) const { return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3]; }
    // Counts translucent pixels too: any alpha above 0.
    int opaque_pixels() const {
        int n = 0;
        for (std::size_t i = 3; i < rgba.size(); i += 4) n += rgba[i] > 0;
        return n;
    }
};

class FakeTextureFactory final : public TextureFactory {
public:
    FakeTextureFactory() { set_texture_factory(this); }
    ~FakeTextureFactory() override { set_texture_factory(nullptr); }

    ImTextureID create_rgba(int width, int height, std::span<const std::uint8_t> rgba,
                            std::string_view label) override {
        FakeTexture& t = created.emplace_back();
        // The new record is already counted, so the first id is 1001.
        t.id = static_cast<std::intptr_t>(created.size()) + 1000;
        t.width = width;
        t.height = height;
        t.label = std::string(label);
        t.rgba.assign(rgba.begin(), rgba.end());
        return reinterpret_cast<ImTextureID>(t.id);
    }
    void destroy(ImTextureID texture) override {
        for (FakeTexture& t : created)
            if (reinterpret_cast<ImTextureID>(t.id) == texture) t.destroyed = true;
    }
    // The pointer holds only until the next create_rgba, which may move the records.
    const FakeTexture* find(ImTextureID texture) const {
        for (const FakeTexture& t : created)
            if (reinterpret_cast<ImTextureID>(t.id) == texture) return &t;
        return nullptr;
    }

    std::vector<FakeTexture> created;
};

}  // namespace tf::ui::test
