/*
 * Maps a directory entry to an icon name through fixed comparisons, and gives every entry the same
 * colour.
 */
#include "ui/file_icon.h"

namespace tf {

lucide::IconName file_icon_name(bool is_dir, bool is_parent, std::string_view ext) {
    // Tested before is_dir, so an entry with both flags set gets the arrow and not the folder.
    if (is_parent) return "corner-left-up";
    if (is_dir) return "folder";
    // Each case compares only extensions of its own length, without the dot. A new extension must
    // go under the case for its length: "gz" listed under 3 would never match.
    switch (ext.size()) {
        case 2:
            if (ext == "gz" || ext == "xz" || ext == "7z") return "file-archive";
            if (ext == "sh") return "terminal";
            break;
        case 3:
            if (ext == "zip" || ext == "rar" || ext == "tar" || ext == "bz2" || ext == "cab") return "file-archive";
            if (ext == "exe" || ext == "msi") return "file-cog";
            if (ext == "bat" || ext == "cmd" || ext == "ps1") return "terminal";
            if (ext == "png" || ext == "jpg" || ext == "gif" || ext == "bmp" || ext == "svg" || ext == "ico" ||
                ext == "tif")
                return "image";
            if (ext == "mp3" || ext == "wav" || ext == "ogg" || ext == "m4a" || ext == "aac") return "music";
            if (ext == "mp4" || ext == "mkv" || ext == "avi" || ext == "mov" || ext == "wmv") return "film";
            if (ext == "lnk" || ext == "sys" || ext == "dll") return "file-lock";
            break;
        case 4:
            if (ext == "jpeg" || ext == "tiff" || ext == "webp") return "image";
            if (ext == "flac") return "music";
            if (ext == "webm") return "film";
            break;
        default: break;
    }
    // Reached by unknown and empty extensions, and by upper-case ones such as "PNG", since the
    // comparisons are exact.
    return "file-text";
}

ui::Rgba file_icon_colour(bool, bool, std::string_view) { return ui::Rgba::rgb(138, 144, 158); }

}  // namespace tf
