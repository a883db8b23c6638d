/*
 * Writes a small uncompressed single-image DNG in the order libtiff needs: tags first, then the
 * samples row by row, then the close that completes the file. A failed open or row write is a
 * fatal test failure that leaves only this function, so the caller still runs on.
 */
#pragma once
// Camera RAW files for tests, written with libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tf::test {

// A DNG of `width` x `height` 16-bit sensor samples under an RGGB colour filter, brighter
// towards the right.
inline void write_dng(const std::filesystem::path& path, int width, int height) {
    TIFF* tif = TIFFOpen(path.string().c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const unsigned char version[4] = {1, 4, 0, 0};
    const std::uint16_t repeat[2] = {2, 2};
    // Colour codes of the repeating 2x2 cell, row by row: red, green, then green, blue.
    const unsigned char pattern[4] = {0, 1, 1, 2};
    const float matrix[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const float neutral[3] = {1.0f, 1.0f, 1.0f};
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip holds the whole image.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_MAKE, "Test");
    TIFFSetField(tif, TIFFTAG_MODEL, "Bayer");
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Test Bayer");
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    // This tag has a variable length, so its count precedes the data; the fixed-size repeat
    // dimensions above take none.
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        // Column 0 gets 1000 and column 10 gets 2500. Column 430 gets 65500, the last value that
        // fits 16 bits, so the ramp rises throughout only up to a width of 431.
        for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(1000 + 150 * x);
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0), 1);
    }
    TIFFClose(tif);
}

}  // namespace tf::test
