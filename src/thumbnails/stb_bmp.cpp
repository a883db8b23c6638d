// stb_image restricted to BMP.
#define STBI_ONLY_BMP
#include "thumbnails/stb_image_impl.h"

#include "thumbnails/stb_decode_body.h"

namespace tf::image_format {

Result<RgbaImage> decode_bmp(std::string_view bytes) { return stb_decode(bytes, "BMP"); }

}  // namespace tf::image_format
