#pragma once
// The embedded SVG documents of the Lucide icon set. The table is generated
// at build time by src/ui/icon_set.cmake from the Lucide static SVG files, with every
// `currentColor` turned into white "#FFFFFF", so that a tint colours the icon.
#include <span>
#include <string_view>

#include "ui/icon_names.h"

namespace tf::lucide {

struct IconDoc {
    std::string_view name;  // "folder-open"
    std::string_view uri;   // "bytes://../vendor/icons/lucide/folder-open.svg"
    std::string_view svg;   // the document's bytes, in read-only memory
};

// The 88 documents, in the order of kIconNames (generated).
std::span<const IconDoc> icon_docs() noexcept;

inline const IconDoc& icon_doc(IconName icon) noexcept { return icon_docs()[icon.index()]; }

// Exact lookup by name; nullptr for a name outside the set.
const IconDoc* find_icon_doc(std::string_view name) noexcept;

}  // namespace tf::lucide
