#include "app/actions/enter_archive.h"

#include "app/app.h"
#include "archive/archive_read.h"
#include "archive/archive_tab.h"
#include "util/lang.h"

namespace tf {
namespace {

std::string cannot_open_title() {
    return std::string(tr("Ouverture de l'archive impossible", "Cannot open the archive"));
}

}  // namespace

bool enter_archive(App& app, PaneSide side, const std::filesystem::path& archive) {
    Tab& tab = active_tab(app.pane(side));
    if (!tab.location().allows().local_paths) return false;
    // A part of a set of volumes is refused here rather than handed to the desktop's opener.
    if (is_multi_volume_archive_name(archive)) {
        show_alert(app, cannot_open_title(), multi_volume_archive_text());
        return true;
    }
    const auto kind = archive_kind_of(archive);
    if (!kind) return false;
    const std::uint64_t number = app.archive_browse_counter++;
    if (!tab_enter_archive(tab, archive, *kind, number, app.config.show_hidden))
        show_alert(
            app, cannot_open_title(),
            std::string(tr("le travail en arriere-plan n'a pas pu demarrer", "the background work could not start")));
    return true;
}

void take_archive_indexes(App& app) {
    for (Pane& pane : app.panes) {
        for (Tab& tab : pane.tabs) {
            auto taken = tab_take_archive_index(tab, app.config.show_hidden);
            if (taken && !*taken) show_alert(app, cannot_open_title(), std::move(taken->error().text));
        }
    }
}

}  // namespace tf
