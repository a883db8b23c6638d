/*
 * Keeps the names a run has used as lookup keys, and words the refusals in the interface language.
 * held() and claim() build the key in the same way, or a claimed name would not be found again.
 * held() records nothing: a name counts as taken after claim().
 */
#include "util/name_claims.h"

#include "util/lang.h"
#include "util/path_compare.h"
#include "util/text_case.h"
#include "util/utf8.h"

namespace tf {

std::string name_lookup_key(std::string_view name, bool ignore_case) {
    // A name that is not UTF-8 is compared byte for byte even when case is ignored, so "A\xFF" and
    // "a\xFF" get two keys.
    if (!ignore_case || !is_valid_utf8(name)) return std::string(name);
    return fold_case_simple(name);
}

bool RunNameClaims::held(std::string_view name) const { return keys_.contains(name_lookup_key(name, ignore_case_)); }

void RunNameClaims::claim(std::string_view name) { keys_.insert(name_lookup_key(name, ignore_case_)); }

std::optional<std::string> drive_system_name_refusal(std::string_view name) {
    // Tested before the trailing space, so "NUL " is reported as a device name.
    if (is_drive_system_special_name(name))
        return std::string(
            tr("Nom refuse par Windows (il contient ':' ou designe un peripherique comme CON ou NUL) : "
               "non ecrit.",
               "A name Windows cannot hold (it holds ':' or names a device such as CON or NUL): not "
               "written."));
    // "." and ".." pass this test although they end in a dot; "..." is refused. The empty test
    // must come before back().
    if (name != "." && name != ".." && !name.empty() && (name.back() == '.' || name.back() == ' '))
        return std::string(
            tr("Nom termine par un point ou une espace, que les programmes de Windows ne peuvent pas "
               "ouvrir : non ecrit.",
               "A name ending in a dot or a space, which Windows programs cannot open: not written."));
    return std::nullopt;
}

std::string name_claimed_text() {
    return std::string(
        tr("Un autre element de cette operation a deja ete ecrit sous ce nom (a la casse pres) : non ecrit, rien "
           "n'est remplace.",
           "Another item of this run was already written under this name (letter case aside): not written, "
           "nothing was replaced."));
}

}  // namespace tf
