#pragma once
// A texture port for tests without a renderer: records every texture made (size and name)
// and destroyed, and hands out increasing handles. `gen` stands for the renderer: raising
// it invalidates the textures made so far.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "thumbnails/texture_port.h"

namespace tf::test {

class FakeTexturePort final : public TexturePort {
public:
    struct Made {
        TextureHandle handle;
        int width, height;
        std::string name;
        bool destroyed = false;
    };
    TextureHandle create_rgba(int width, int height, std::span<const std::uint8_t> rgba,
                              std::string_view name) override {
        EXPECT_EQ(rgba.size(), static_cast<std::size_t>(width) * height * 4);
        made.push_back(Made{next++, width, height, std::string(name)});
        return made.back().handle;
    }
    void destroy(TextureHandle t) override {
        for (Made& m : made)
            if (m.handle == t) m.destroyed = true;
    }
    std::uint64_t generation() const override { return gen; }

    std::vector<Made> made;
    TextureHandle next = 7001;
    std::uint64_t gen = 1;
};

}  // namespace tf::test
