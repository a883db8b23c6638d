// stb_image restricted to TGA.
#define STBI_ONLY_TGA
#include "thumbnails/stb_image_impl.h"

#include "thumbnails/stb_decode_body.h"

namespace tf::image_format {

Result<RgbaImage> decode_tga(std::string_view bytes) { return stb_decode(bytes, "TGA"); }

}  // namespace tf::image_format
