/*
 * Gives read-only access to data linked into the program: the macro pairs two byte symbols with a
 * function in tf_res that returns the span between them, copying nothing.
 */
#pragma once
// Files embedded at build time (fonts, application icon, About banner).
#include <cstddef>
#include <span>

// The end symbol lies one past the last byte, so the size is a difference of addresses. Use it at
// global scope, since it opens its own namespace.
#define TF_EMBEDDED(sym)                                                                                          \
    extern "C" const unsigned char tf_embed_##sym##_begin[];                                                      \
    extern "C" const unsigned char tf_embed_##sym##_end[];                                                        \
    namespace tf_res {                                                                                            \
    inline std::span<const unsigned char> sym() {                                                                 \
        return {tf_embed_##sym##_begin, static_cast<std::size_t>(tf_embed_##sym##_end - tf_embed_##sym##_begin)}; \
    }                                                                                                             \
    }

TF_EMBEDDED(font_geist_sans_regular)
TF_EMBEDDED(font_geist_sans_medium)
TF_EMBEDDED(font_geist_sans_semibold)
TF_EMBEDDED(font_geist_mono_regular)
TF_EMBEDDED(font_geist_mono_medium)
TF_EMBEDDED(app_icon_png)
TF_EMBEDDED(about_banner_png)

#undef TF_EMBEDDED
