#include "archive/member_copy.h"

#include "archive/archive_read.h"
#include "platform/origin_mark.h"
#include "platform/private_temp.h"
#include "util/path_utf8.h"

namespace tf {

MemberCopyOutcome copy_member_to_temp(const std::filesystem::path& archive, std::string_view inner_name,
                                      std::string_view temp_folder, std::string_view file_name) {
    auto folder = platform::private_temp_subfolder(temp_folder);
    if (!folder) return MemberWriteFailed{folder.error().text};
    std::optional<std::string> read_error;
    auto written =
        platform::write_temp_file_streamed(*folder, file_name, [&](const platform::TempWrite& write) -> Result<void> {
            auto r = extract_archive_member(archive, inner_name, write);
            if (r) return {};
            if (!r.error().sink_failed) read_error = r.error().error.text;
            return std::unexpected(std::move(r.error().error));
        });
    if (read_error) return MemberReadFailed{std::move(*read_error)};
    if (!written) return MemberWriteFailed{written.error().text};
    const std::filesystem::path copy = *folder / path_from_utf8(file_name);
    // The copy carries the archive's mark of where it came from, so that opening it warns
    // as opening the archive's own files would; a copy that cannot be marked is not opened.
    if (auto mark = platform::read_origin_mark(archive))
        if (auto marked = platform::write_origin_mark(copy, *mark); !marked)
            return MemberWriteFailed{platform::origin_mark_failed_text(marked.error())};
    return MemberCopied{copy};
}

}  // namespace tf
