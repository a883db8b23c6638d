#pragma once
// The kinds of file that previews can show as a picture, decided by the extension alone
// (the text after the last '.', without the dot). Callers pass it lower-cased; an empty
// extension belongs to no kind. Stateless, callable from any thread.
#include <string_view>

namespace tf {

// One of the ten image extensions, byte for byte (no case folding: callers lower-case).
bool is_image_extension(std::string_view ext);
// One of the nineteen camera RAW extensions, ASCII case ignored.
bool is_raw_extension(std::string_view ext);
// One of the fourteen video extensions, ASCII case ignored.
bool is_video_extension(std::string_view ext);
// One of the nine office document extensions, ASCII case ignored.
bool is_office_document(std::string_view ext);
// "pdf", ASCII case ignored.
bool is_pdf_extension(std::string_view ext);
// Image, PDF, camera RAW, video or office document, tried in that order.
bool is_previewable(std::string_view ext);

}  // namespace tf
