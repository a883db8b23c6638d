#include "platform/origin_mark.h"

#include "platform/origin_mark_system.h"
#include "platform/test_hook.h"
#include "util/lang.h"

namespace tf::platform {
namespace {

detail::TestHook<std::function<std::optional<std::string>(const std::filesystem::path&)>> g_read;
detail::TestHook<std::function<Result<void>(const std::filesystem::path&, std::string_view)>> g_write;

}  // namespace

std::optional<std::string> read_origin_mark(const std::filesystem::path& file) {
    if (auto answer = g_read.call(file)) return std::move(*answer);
    return system_read_origin_mark(file);
}

Result<void> write_origin_mark(const std::filesystem::path& file, std::string_view mark) {
    if (auto answer = g_write.call(file, mark)) return std::move(*answer);
    return system_write_origin_mark(file, mark);
}

std::string internet_origin_mark() { return "[ZoneTransfer]\r\nZoneId=3\r\n"; }

std::string origin_mark_failed_text(const Error& e) {
    return std::string(tr("Fichier ecrit, mais la marque de sa provenance n'a pas pu lui etre donnee : ",
                          "The file was written, but the mark of where it came from could not be given to it: ")) +
           e.text;
}

void set_origin_mark_hooks_for_tests(OriginMarkHooks hooks) {
    g_read.set(std::move(hooks.read));
    g_write.set(std::move(hooks.write));
}

}  // namespace tf::platform
