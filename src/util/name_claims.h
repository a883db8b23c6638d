#pragma once
// Names as a file system finds them, and the destination names one run (an extraction, a
// download, a copy out of an archive) has given out, so that no item of the run replaces
// another item of the same run.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tf {

// The key under which a file system finds `name`: the name itself, or its simple case
// folding where names are found without regard to case (a name that is not UTF-8 is its
// own key there too).
std::string name_lookup_key(std::string_view name, bool ignore_case);

class RunNameClaims {
public:
    explicit RunNameClaims(bool ignore_case) : ignore_case_(ignore_case) {}
    // Whether an earlier item of the run holds the name, or one the destination finds as
    // the same name.
    bool held(std::string_view name) const;
    // The item written under `name` holds it from now on.
    void claim(std::string_view name);

private:
    bool ignore_case_;
    std::unordered_set<std::string> keys_;
};

// Why a name from elsewhere (an archive member, a server) is not written under a system of
// drives: it holds ':' or names a device (see is_drive_system_special_name), or it ends in
// a dot or a space, which the system's programs trim from every name they open, so that
// they could neither open, rename nor delete the file. None for a name it takes as is.
std::optional<std::string> drive_system_name_refusal(std::string_view name);

// "Another item of this run was already written under this name …" in the interface
// language: the refusal of an item that would have replaced it.
std::string name_claimed_text();

}  // namespace tf
