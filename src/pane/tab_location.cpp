/*
 * Supplies the default answers for a kind of location that overrides only what it supports: no
 * listing is pending, changed files cause an immediate new listing, and each change or copy job
 * comes back as an error with a refusal text. The defaults keep no state of their own and work on
 * the tab passed in. Refusals of changes and of copying in go through virtual texts, so a kind can
 * reword them without replacing the operations. A free helper checks an entry's last name before
 * it names a local copy.
 */
#include "pane/tab_location.h"

#include <fmt/format.h>

#include "pane/listing.h"
#include "pane/selection.h"
#include "pane/tab.h"
#include "platform/private_temp.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"

namespace tf {
namespace {

Error refusal(std::string text) { return Error{std::move(text), std::nullopt}; }

}  // namespace

bool TabLocation::take_listing(Tab&) const { return false; }

bool TabLocation::listing_pending(const Tab&) const { return false; }

// Right only when the rows are already in; a kind whose rows arrive later through take_listing has
// to keep the path until then.
void TabLocation::select_after_listing(Tab& tab, const std::filesystem::path& path) const {
    tab_select_entry(tab, path);
}

// The ignored flag is `shown`: a tab in the background is listed again too.
void TabLocation::files_changed(Tab& tab, bool, bool show_hidden) const { tab_reload_listing(tab, show_hidden); }

bool TabLocation::holds(const Tab&, const std::filesystem::path&) const { return true; }

std::optional<std::filesystem::path> TabLocation::exit_folder(const Tab&) const { return std::nullopt; }

std::string TabLocation::read_only_text() const { return text_local_folder_only(); }

std::string TabLocation::copy_in_refusal_text() const { return text_local_folder_only(); }

std::optional<std::string> TabLocation::name_refusal(std::string_view) const { return std::nullopt; }

Result<void> TabLocation::make_folder(const Tab&, const std::filesystem::path&) const {
    return std::unexpected(refusal(read_only_text()));
}

Result<void> TabLocation::rename(const Tab&, const std::filesystem::path&, const std::filesystem::path&) const {
    return std::unexpected(refusal(read_only_text()));
}

Result<LocationJob> TabLocation::delete_job(const Tab&, const std::vector<std::filesystem::path>&, bool) const {
    return std::unexpected(refusal(read_only_text()));
}

Result<LocationJob> TabLocation::copy_in_job(const Tab&, std::vector<std::filesystem::path>) const {
    return std::unexpected(refusal(copy_in_refusal_text()));
}

// Unlike the refusals above, this text is not virtual: a kind that wants another one overrides the
// job itself.
Result<LocationJob> TabLocation::copy_out_job(const Tab&, const std::vector<std::filesystem::path>&,
                                              const std::filesystem::path&, bool) const {
    return std::unexpected(refusal(text_local_folder_only()));
}

std::string text_local_folder_only() {
    return std::string(
        tr("operation possible uniquement dans un dossier local", "this operation is only possible in a local folder"));
}

[[nodiscard]] std::expected<std::string, LocationAlert> local_copy_name(const std::filesystem::path& entry) {
    const auto last = path_last_name(entry);
    std::string name = last ? lossy_utf8(*last) : std::string();
    // The check runs on the converted text, the same string that is returned, so no later
    // conversion can alter a name that passed.
    if (!platform::is_safe_file_name(name))
        return std::unexpected(
            LocationAlert{std::string(tr("Ecriture temporaire impossible", "Cannot write temporary file")),
                          fmt::format("{} \"{}\"", tr("nom de fichier refuse :", "file name refused:"), name)});
    return name;
}

}  // namespace tf
