#include "app/actions/enter_archive.h"

#include "app/app.h"
#include "archive/archive_read.h"
#include "pane/navigation.h"
#include "platform/file_ops.h"
#include "util/lang.h"

namespace tf {
namespace {

constexpr std::size_t kWorkerStack = 1u << 20;

std::string cannot_open_title() {
    return std::string(tr("Ouverture de l'archive impossible", "Cannot open the archive"));
}

TabPlace take_place(Tab& tab) {
    TabPlace p;
    p.path = std::move(tab.path);
    p.entries = std::move(tab.entries);
    p.filter = std::move(tab.filter);
    p.back = std::move(tab.back);
    p.forward = std::move(tab.forward);
    p.path_text = std::move(tab.path_text);
    p.listing_error = std::move(tab.listing_error);
    p.selection = std::move(tab.selection);
    p.cursor = tab.cursor;
    p.focus_filter = tab.focus_filter;
    p.listed_path = std::move(tab.listed_path);
    return p;
}

void put_back(Tab& tab, TabPlace p) {
    tab.path = std::move(p.path);
    tab.entries = std::move(p.entries);
    tab.filter = std::move(p.filter);
    tab.back = std::move(p.back);
    tab.forward = std::move(p.forward);
    tab.path_text = std::move(p.path_text);
    tab.listing_error = std::move(p.listing_error);
    tab.selection = std::move(p.selection);
    tab.cursor = p.cursor;
    tab.focus_filter = p.focus_filter;
    tab.listed_path = std::move(p.listed_path);
    ++tab.listing_generation;
}

// The steps of a fresh entry into the archive's root.
void reset_to_root(Tab& tab, bool show_hidden) {
    tab.back.clear();
    tab.forward.clear();
    tab.path = tab.archive->virtual_root;
    tab_list_afresh(tab, show_hidden);
}

}  // namespace

bool enter_archive(App& app, PaneSide side, const std::filesystem::path& archive) {
    Tab& tab = active_tab(app.pane(side));
    if (tab.remote || tab.archive) return false;
    const auto kind = archive_kind_of(archive);
    if (!kind) return false;
    const std::uint64_t number = app.archive_browse_counter++;
    auto [tx, rx] = make_channel<ArchiveIndexResult>();
    const bool started = platform::spawn_detached_thread(
        [tx = std::move(tx), archive, kind = *kind]() mutable { archive_index_thread(std::move(tx), archive, kind); },
        kWorkerStack);
    if (!started) {
        show_alert(
            app, cannot_open_title(),
            std::string(tr("le travail en arriere-plan n'a pas pu demarrer", "the background work could not start")));
        return true;
    }
    tab.entering_archive = ArchiveEntering{std::move(rx), take_place(tab)};
    tab.archive = ArchiveTabState{archive, archive_virtual_root(number), {}};
    reset_to_root(tab, app.config.show_hidden);
    return true;
}

void take_archive_indexes(App& app) {
    for (Pane& pane : app.panes) {
        for (Tab& tab : pane.tabs) {
            if (!tab.entering_archive) continue;
            if (!tab.archive) {  // the tab left the archive before its index came
                tab.entering_archive.reset();
                continue;
            }
            ArchiveIndexResult result;
            switch (tab.entering_archive->receiver.try_recv(result)) {
                case RecvStatus::Empty: continue;
                case RecvStatus::Closed:
                    result = std::unexpected(Error{std::string(tr("la lecture de l'archive s'est arretee sans reponse",
                                                                  "the archive read stopped without an answer")),
                                                   std::nullopt});
                    break;
                case RecvStatus::Value: break;
            }
            ArchiveEntering entering = std::move(*tab.entering_archive);
            tab.entering_archive.reset();
            if (result) {
                tab.archive->index = std::move(*result);
                reset_to_root(tab, app.config.show_hidden);
            } else {
                tab.archive.reset();
                put_back(tab, std::move(entering.before));
                show_alert(app, cannot_open_title(), std::move(result.error().text));
            }
        }
    }
}

}  // namespace tf
