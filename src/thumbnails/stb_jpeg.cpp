// stb_image restricted to JPEG.
#define STBI_ONLY_JPEG
#include "thumbnails/stb_image_impl.h"

#include "thumbnails/stb_decode_body.h"

namespace tf::image_format {

Result<RgbaImage> decode_jpeg(std::string_view bytes) { return stb_decode(bytes, "JPEG"); }

}  // namespace tf::image_format
