// stb_image restricted to GIF.
#define STBI_ONLY_GIF
#include "thumbnails/stb_image_impl.h"

#include "thumbnails/stb_decode_body.h"

namespace tf::image_format {

Result<RgbaImage> decode_gif(std::string_view bytes) { return stb_decode(bytes, "GIF"); }

}  // namespace tf::image_format
