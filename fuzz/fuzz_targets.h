#pragma once
// The entry points of the fuzz targets: each runs one input through one parser of the
// program and checks what its callers rely on (a broken promise aborts with a message).
// fuzz/<name>_fuzz.cpp defines one; the libFuzzer programs of fuzz/CMakeLists.txt and the
// corpus replay of tests/fuzz/ call the same functions, so an input a fuzzer once found
// is run again by every test run.
#include <cstddef>
#include <cstdint>

namespace tf::fuzz {

int zip_archive(const std::uint8_t* data, std::size_t size);
int sevenz_archive(const std::uint8_t* data, std::size_t size);
int ftp_listing(const std::uint8_t* data, std::size_t size);
int ftp_reply(const std::uint8_t* data, std::size_t size);
int webdav_multistatus(const std::uint8_t* data, std::size_t size);
int known_hosts(const std::uint8_t* data, std::size_t size);
int config_json(const std::uint8_t* data, std::size_t size);
int text_decode(const std::uint8_t* data, std::size_t size);
int ffprobe_report(const std::uint8_t* data, std::size_t size);
int trash_info(const std::uint8_t* data, std::size_t size);
int sha256_side_file(const std::uint8_t* data, std::size_t size);
int ico_image(const std::uint8_t* data, std::size_t size);
int icon_svg(const std::uint8_t* data, std::size_t size);
int sort_order(const std::uint8_t* data, std::size_t size);
int regex_search(const std::uint8_t* data, std::size_t size);
int batch_rename(const std::uint8_t* data, std::size_t size);

}  // namespace tf::fuzz
