#pragma once
// A name inside a text, in the quotes of the interface language.
#include <string>
#include <string_view>

#include "util/lang.h"

namespace tf {

// "name" in English, « name » in French.
inline std::string quoted_in_language(std::string_view text) {
    return ui_is_english() ? "\"" + std::string(text) + "\"" : "\u00ab " + std::string(text) + " \u00bb";
}

}  // namespace tf
