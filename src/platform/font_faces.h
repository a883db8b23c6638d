#pragma once
// The system's installed font faces, asked which of them draw given characters: for
// names and texts in scripts the program's own faces lack.
//  - Linux: fontconfig's list, sorted for "sans-serif".
//  - Windows: the faces of the system's fonts folder and of the user's own fonts folder,
//    read through FreeType once per process; upright regular faces come first, then sans
//    serif ones before those without a class, serif ones and symbols, then the face that
//    draws most of the characters still left.
#include <filesystem>
#include <span>
#include <vector>

namespace tf::platform {

struct SystemFace {
    std::filesystem::path file;
    int index = 0;                // the face's number inside a collection file
    std::vector<char32_t> chars;  // the asked characters this face draws, ascending
};

// Scalable, monochrome system faces for `chars`, in the order the system prefers for a
// sans-serif text: every asked character that some face draws is in exactly one face's
// list; characters no face draws are left out. Empty when the system has no font list.
std::vector<SystemFace> faces_for_chars(std::span<const char32_t> chars);

}  // namespace tf::platform
