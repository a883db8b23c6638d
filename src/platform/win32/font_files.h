#pragma once
// Where the system's font faces are found and how fit each is for a sans-serif text.
#include <filesystem>
#include <vector>

namespace tf::platform::win {

// The system's fonts folder (FOLDERID_Fonts), then the user's own fonts folder (the fonts
// installed for this user only, under the local application data).
std::vector<std::filesystem::path> font_folders();

// What a face tells of itself: its style, and its OS/2 table's family class (high byte)
// and first two PANOSE numbers (0 when it has none).
struct FaceTraits {
    bool bold = false;
    bool italic = false;
    int family_class = 0;
    int panose_family = 0;
    int panose_serif = 0;
};

// Lower is fitter: `style` 0 upright and regular, 1 bold or italic, 2 both; `kind` 0 sans
// serif, 1 unknown, 2 serifs, 3 script, decorative or symbols. Style counts first.
struct FaceFitness {
    int style = 0;
    int kind = 0;
};

FaceFitness fitness_of(const FaceTraits& traits);

}  // namespace tf::platform::win
