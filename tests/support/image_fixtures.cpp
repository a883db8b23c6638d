/*
 * Makes image files in memory for tests, from RGBA pixels held top row first. PNG, JPEG, BMP and
 * TGA go through stb_image_write, which appends to a string; TIFF goes through libtiff and a
 * temporary file; GIF and ICO are put together byte by byte with little-endian helpers. An icon
 * takes two steps: one function per kind of image makes an IcoImage, and ico_bytes joins these
 * behind a directory.
 */
#include "image_fixtures.h"

#include "files.h"

#include <stb/stb_image_write.h>
#include <tiffio.h>

#include <unistd.h>

#include <atomic>
#include <stdexcept>

namespace tf::test {
namespace {

// stb may call this many times for one image, so it adds to the string behind `ctx` and never
// replaces it.
void append(void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// Alpha is dropped without blending: a fully transparent pixel keeps its stored colour.
std::vector<std::uint8_t> rgb_of(const Pixels& p) {
    std::vector<std::uint8_t> out;
    out.reserve(p.rgba.size() / 4 * 3);
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) out.insert(out.end(), {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]});
    return out;
}

void put16(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

std::string dib_header(int w, int h, int bpp) {
    std::string s;
    put32(s, 40);
    put32(s, static_cast<std::uint32_t>(w));
    // An icon's bitmap counts the rows of the colours and of the mask together, so a 16 pixel high
    // image says 32.
    put32(s, static_cast<std::uint32_t>(h * 2));
    put16(s, 1);
    put16(s, static_cast<unsigned>(bpp));
    for (int i = 0; i < 6; ++i) put32(s, 0);
    return s;
}

// One bit per pixel, bottom row first like the colour rows. Only alpha 0 sets the bit; a half
// transparent pixel counts as opaque.
std::string and_mask(const Pixels& p) {
    // Rows are padded to 32 bits: width 16 takes 4 bytes, width 33 takes 8.
    const int stride = ((p.width + 31) / 32) * 4;
    std::string s;
    for (int y = p.height - 1; y >= 0; --y) {
        std::string row(static_cast<std::size_t>(stride), '\0');
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        for (int x = 0; x < p.width; ++x)
            if (p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4 + 3] == 0)
                row[static_cast<std::size_t>(x / 8)] =
                    static_cast<char>(row[static_cast<std::size_t>(x / 8)] | (0x80 >> (x % 8)));
        s += row;
    }
    return s;
}

}  // namespace

Pixels Pixels::solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    Pixels p;
    p.width = width;
    p.height = height;
    p.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = r;
        p.rgba[i + 1] = g;
        p.rgba[i + 2] = b;
        p.rgba[i + 3] = a;
    }
    return p;
}

void Pixels::set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    std::uint8_t* q = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    q[0] = r;
    q[1] = g;
    q[2] = b;
    q[3] = a;
}

std::string png_bytes(const Pixels& p) {
    std::string out;
    stbi_write_png_to_func(append, &out, p.width, p.height, 4, p.rgba.data(), p.width * 4);
    return out;
}
std::string jpeg_bytes(const Pixels& p, int quality) {
    std::string out;
    const auto rgb = rgb_of(p);
    stbi_write_jpg_to_func(append, &out, p.width, p.height, 3, rgb.data(), quality);
    return out;
}
std::string bmp_bytes(const Pixels& p) {
    std::string out;
    const auto rgb = rgb_of(p);
    stbi_write_bmp_to_func(append, &out, p.width, p.height, 3, rgb.data());
    return out;
}
std::string tga_bytes(const Pixels& p) {
    std::string out;
    stbi_write_tga_to_func(append, &out, p.width, p.height, 4, p.rgba.data());
    return out;
}
std::string tiff_bytes(const Pixels& p, int bits, bool alpha) {
    static std::atomic<int> counter{0};
    // The process id and the counter keep test programs and threads that run at once from sharing
    // a file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("tf-fixture-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tif");
    TIFF* t = TIFFOpen(path.string().c_str(), "w");
    if (t == nullptr) throw std::runtime_error("TIFFOpen");
    const int spp = alpha ? 4 : 3;
    // TIFFSetField takes variable arguments and cannot convert them, so the casts must give the
    // types that libtiff reads for each tag.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(p.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(p.height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    if (alpha) {
        // Tells readers that the fourth sample is alpha and that the colours are not multiplied by
        // it.
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    for (int y = 0; y < p.height; ++y) {
        std::vector<std::uint8_t> row8;
        std::vector<std::uint16_t> row16;
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < spp; ++c) {
                const std::uint8_t v = p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4 + c];
                row8.push_back(v);
                // 257 stretches 0..255 over the full 16-bit range: 0x80 becomes 0x8080 and 255
                // becomes 65535.
                row16.push_back(static_cast<std::uint16_t>(v * 257));
            }
        // `bits` should be 8 or 16, as only these two row layouts are built.
        void* row = bits == 16 ? static_cast<void*>(row16.data()) : static_cast<void*>(row8.data());
        TIFFWriteScanline(t, row, static_cast<std::uint32_t>(y), 0);
    }
    // Closing writes out what libtiff still holds, so it has to come before the file is read back.
    TIFFClose(t);
    std::string out = read_file(path);
    std::filesystem::remove(path);
    return out;
}

// `palette` holds RGB triples, and each frame holds one palette index per pixel, row by row.
std::string gif_bytes(int width, int height, const std::vector<std::uint8_t>& palette,
                      const std::vector<std::vector<std::uint8_t>>& frames) {
    std::string s = "GIF89a";
    put16(s, static_cast<unsigned>(width));
    put16(s, static_cast<unsigned>(height));
    s.push_back(static_cast<char>(0x80 | 0x10 | 0x01));  // global table of 4 colours
    s.push_back(0);
    s.push_back(0);
    // The table always takes 4 * 3 = 12 bytes: a short palette is filled up with zeros and entries
    // past the fourth colour are left out.
    for (int i = 0; i < 12; ++i)
        s.push_back(static_cast<char>(i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : 0));
    for (const auto& frame : frames) {
        s.push_back(0x2C);
        put16(s, 0);
        put16(s, 0);
        put16(s, static_cast<unsigned>(width));
        put16(s, static_cast<unsigned>(height));
        s.push_back(0);
        s.push_back(2);  // minimum code size: codes are 3 bits while the table stays small
        // A clear code before every two pixels keeps the table below 8 entries.
        std::string data;
        std::uint32_t acc = 0;
        int bits = 0;
        // Packs 3-bit codes, lowest bits first. Codes 4, 1, 2 give 4 + 8 + 128 = 0x8C as the first
        // byte, with one bit left over for the next.
        auto code = [&](unsigned c) {
            acc |= c << bits;
            bits += 3;
            while (bits >= 8) {
                data.push_back(static_cast<char>(acc & 0xff));
                acc >>= 8;
                bits -= 8;
            }
        };
        // Code 4 clears the table and 5 ends the data, so new entries start at 6. The first pixel
        // after a clear adds none and the second adds one, so the codes never widen to 4 bits.
        for (std::size_t i = 0; i < frame.size(); ++i) {
            if (i % 2 == 0) code(4);
            code(frame[i] & 3);
        }
        code(5);
        if (bits > 0) data.push_back(static_cast<char>(acc & 0xff));
        // A block's length is a single byte, so 600 bytes go out as 255, 255 and 90; the zero
        // length after them ends the frame.
        for (std::size_t i = 0; i < data.size(); i += 255) {
            const std::string block = data.substr(i, 255);
            s.push_back(static_cast<char>(block.size()));
            s += block;
        }
        s.push_back(0);
    }
    s.push_back(0x3B);
    return s;
}

IcoImage ico_bitmap32(const Pixels& p) {
    IcoImage img{p.width, p.height, 32, dib_header(p.width, p.height, 32)};
    for (int y = p.height - 1; y >= 0; --y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* q = p.rgba.data() + (static_cast<std::size_t>(y) * p.width + x) * 4;
            // Icon bitmaps store blue first, and their rows run from the bottom up.
            img.data.push_back(static_cast<char>(q[2]));
            img.data.push_back(static_cast<char>(q[1]));
            img.data.push_back(static_cast<char>(q[0]));
            img.data.push_back(static_cast<char>(q[3]));
        }
    // Alpha carries the transparency here, so the mask is all zeros. It must still be present,
    // because the doubled height counts its rows: 64 bytes for 16 x 16.
    img.data += std::string(static_cast<std::size_t>(((p.width + 31) / 32) * 4 * p.height), '\0');
    return img;
}

IcoImage ico_bitmap24_masked(const Pixels& p) {
    IcoImage img{p.width, p.height, 24, dib_header(p.width, p.height, 24)};
    // Width 5 needs 15 bytes of colour, padded to 16.
    const int stride = ((p.width * 24 + 31) / 32) * 4;
    for (int y = p.height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* q = p.rgba.data() + (static_cast<std::size_t>(y) * p.width + x) * 4;
            row.push_back(static_cast<char>(q[2]));
            row.push_back(static_cast<char>(q[1]));
            row.push_back(static_cast<char>(q[0]));
        }
        row.resize(static_cast<std::size_t>(stride), '\0');
        img.data += row;
    }
    // 24-bit pixels have no alpha, so the mask alone says which are transparent.
    img.data += and_mask(p);
    return img;
}

// The PNG goes in whole, with neither bitmap header nor mask.
IcoImage ico_png(const Pixels& p) { return IcoImage{p.width, p.height, 32, png_bytes(p)}; }

std::string ico_bytes(const std::vector<IcoImage>& images) {
    std::string s;
    put16(s, 0);
    put16(s, 1);
    put16(s, static_cast<unsigned>(images.size()));
    // Offsets count from the start of the file: with two images the first lies at 6 + 32 = 38 and
    // the second right behind it.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const IcoImage& img : images) {
        // The size field is one byte, in which 0 stands for 256.
        s.push_back(static_cast<char>(img.width >= 256 ? 0 : img.width));
        s.push_back(static_cast<char>(img.height >= 256 ? 0 : img.height));
        s.push_back(0);
        s.push_back(0);
        put16(s, 1);
        put16(s, img.bpp);
        put32(s, static_cast<std::uint32_t>(img.data.size()));
        put32(s, offset);
        offset += static_cast<std::uint32_t>(img.data.size());
    }
    // The order must match the directory above, whose offsets were added up in it.
    for (const IcoImage& img : images) s += img.data;
    return s;
}

}  // namespace tf::test
