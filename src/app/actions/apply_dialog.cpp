#include "app/actions/apply_dialog.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/actions/open_entry.h"
#include "app/app.h"
#include "app/job_dispatch.h"
#include "app/sessions.h"
#include "journal/journal.h"
#include "journal/rename_plan.h"
#include "pane/listing.h"
#include "pane/selection.h"
#include "platform/file_ops.h"
#include "util/lang.h"
#include "util/path_compare.h"
#include "util/path_utf8.h"
#include "util/trim.h"
#include "zembops/copy_move.h"  // zembops: is_valid_new_name, invalid_new_name_text

namespace tf {
namespace {

namespace fsx = platform;
using Path = std::filesystem::path;

std::string text_of(const Path& p) { return path_display(p); }

std::string title_cannot_create_folder() {
    return std::string(tr("Creation du dossier impossible", "Cannot create folder"));
}
std::string title_cannot_create_file() {
    return std::string(tr("Creation du fichier impossible", "Cannot create file"));
}
std::string title_cannot_rename() { return std::string(tr("Renommage impossible", "Cannot rename")); }
std::string title_batch_errors() {
    return std::string(tr("Renommage par lot : des erreurs sont survenues", "Batch rename: errors occurred"));
}

std::string text_no_name() { return std::string(tr("chemin sans nom de fichier", "path without a file name")); }

// The path in the same folder as `item` under another name; none for a path without a
// name or a folder (a root).
std::optional<Path> sibling(const Path& item, const std::string& name) {
    auto folder = path_parent(item);
    if (!folder || !path_last_name(item)) return std::nullopt;
    return path_join(*folder, name);
}

Tab& side_tab(App& app, PaneSide side) { return active_tab(app.pane(side)); }

void reload_and_select(App& app, PaneSide side, const Path& path) {
    Tab& tab = side_tab(app, side);
    tab_reload_listing(tab, app.config.show_hidden);
    tab_select_after_listing(tab, path);
}

// The trimmed name, or nullopt after the refusal (an empty name is dropped silently). A
// tab of local files takes the names of the local file system; any other tab (a server's
// folder) those of a '/'-separated one, with its location's own refusals after them.
std::optional<std::string> typed_name(App& app, const TabLocation& where, const std::string& typed,
                                      const std::string& alert_title) {
    std::string name = trim_unicode_space(typed);
    if (name.empty()) return std::nullopt;
    const PathSyntax syntax = where.allows().local_paths ? kLocalPathSyntax : PathSyntax::Slash;
    if (!zembops::is_valid_new_name(name, syntax)) {
        show_alert(app, alert_title, zembops::invalid_new_name_text(name, syntax));
        return std::nullopt;
    }
    return name;
}

// A name the tab's location refuses (with the alert); false when it takes it.
bool refuse_name(App& app, const TabLocation& where, const std::string& name, const std::string& alert_title) {
    auto refused = where.name_refusal(name);
    if (!refused) return false;
    show_alert(app, alert_title, std::move(*refused));
    return true;
}

void apply(App& app, action::NewFolder& a) {
    const std::string title = title_cannot_create_folder();
    Tab& tab = side_tab(app, a.side);
    const TabLocation& where = tab.location();
    auto name = typed_name(app, where, a.name, title);
    if (!name) return;
    if (!where.allows().write) return show_alert(app, title, text_local_folder_only());
    if (refuse_name(app, where, *name, title)) return;
    const Path path = path_join(tab.path, *name);
    if (auto r = where.make_folder(tab, path); !r) return show_alert(app, title, r.error().text);
    reload_and_select(app, a.side, path);
    // The journal undoes changes of local files only.
    if (where.allows().local_paths)
        journal_push(app.journal, build_new_folder_record(take_journal_id(app.journal), path));
}

void apply(App& app, action::NewFile& a) {
    const std::string title = title_cannot_create_file();
    Tab& tab = side_tab(app, a.side);
    auto name = typed_name(app, tab.location(), a.name, title);
    if (!name) return;
    if (!tab.location().allows().local_paths) return show_alert(app, title, text_local_folder_only());
    const Path path = path_join(tab.path, *name);
    // Created only when nothing of that name exists, and left empty: the undo relies on it.
    auto file = fsx::WriteFile::create_new_user_file(path);
    if (!file) return show_alert(app, title, file.error().text);
    reload_and_select(app, a.side, path);
    journal_push(app.journal, build_new_file_record(take_journal_id(app.journal), path));
    if (a.open_in_editor) request_open_in_editor(app, a.side, path);
    (void)file->close();  // an empty file: nothing written to lose
}

void apply(App& app, action::Rename& a) {
    const std::string title = title_cannot_rename();
    Tab& tab = side_tab(app, a.side);
    const TabLocation& where = tab.location();
    auto name = typed_name(app, where, a.new_name, title);
    if (!name) return;
    if (!where.allows().rename) return show_alert(app, title, text_local_folder_only());
    if (refuse_name(app, where, *name, title)) return;
    const std::optional<Path> target = sibling(a.path, *name);
    if (!target) return show_alert(app, title, text_no_name());
    const Path& to = *target;
    if (auto r = where.rename(tab, a.path, to); !r) return show_alert(app, title, r.error().text);
    reload_and_select(app, a.side, to);
    if (where.allows().local_paths)
        journal_push(app.journal, build_rename_record(take_journal_id(app.journal), a.path, to));
}

void apply(App& app, action::Delete& a) {
    const std::string title(tr("Suppression impossible", "Cannot delete"));
    Tab& tab = side_tab(app, a.side);
    const TabLocation& where = tab.location();
    if (!where.allows().remove) return show_alert(app, title, text_local_folder_only());
    auto job = where.delete_job(tab, a.paths, a.permanent);
    if (!job) return show_alert(app, title, job.error().text);
    enqueue_location_job(app, std::move(*job));
}

std::string error_line(const Path& p, const std::string& error) { return fmt::format("{} : {}", text_of(p), error); }

void apply(App& app, action::BatchRename& a) {
    Tab& tab = side_tab(app, a.side);
    if (!tab.location().allows().local_paths) return show_alert(app, title_batch_errors(), text_local_folder_only());
    std::vector<std::string> errors;
    std::vector<RenamePlanItem> planned;
    for (std::size_t i = 0; i < a.renames.size(); ++i) {
        const auto& [from, new_name] = a.renames[i];
        if (!zembops::is_valid_new_name(new_name) || is_virtual_path(from)) {
            errors.push_back(error_line(from, zembops::invalid_new_name_text(new_name)));
            continue;
        }
        const std::optional<Path> temp = sibling(from, fmt::format(".tarnwickfiler_tmp_{}", i));
        if (!temp) {
            errors.push_back(error_line(from, text_no_name()));
            continue;
        }
        planned.push_back(RenamePlanItem{from, *temp, *sibling(from, new_name)});
    }
    // The plan is on disk before the first step: a kill anywhere below leaves names that
    // the next start gives back (see recover_rename_plans).
    auto plan = RenamePlan::start(app.journal.plan_folder, planned);
    if (!plan) {
        return show_alert(app, title_batch_errors(),
                          fmt::format(fmt::runtime(tr("Le plan du renommage n'a pas pu etre ecrit : {}",
                                                      "Could not write the plan of the rename: {}")),
                                      plan.error().text));
    }
    struct Staged {
        Path from, temp, to;
    };
    std::vector<Staged> staged;
    // Step one: every item to a temporary name in its own folder, so that the batch can
    // exchange names between its own items.
    for (const RenamePlanItem& item : planned) {
        auto r = fsx::rename_noreplace(item.before, item.temp);
        RenamePlan::step_done();
        if (!r) {
            errors.push_back(error_line(item.before, r.error().text));
            continue;
        }
        staged.push_back(Staged{item.before, item.temp, item.after});
    }
    (void)plan->enter_step_two();  // unmarked, a kill now takes the batch back instead
    // Step two: each temporary name to its final name. One that fails goes back to its
    // old name when that is free; the alert names both either way.
    std::vector<std::pair<Path, Path>> done;
    for (const auto& s : staged) {
        auto r = fsx::rename_noreplace(s.temp, s.to);
        RenamePlan::step_done();
        if (r) {
            done.emplace_back(s.from, s.to);
            continue;
        }
        std::string line = error_line(s.from, r.error().text);
        if (fsx::rename_noreplace(s.temp, s.from))
            line += fmt::format(fmt::runtime(tr(" (le nom temporaire \u00ab {} \u00bb a repris son ancien nom)",
                                                " (the temporary name \"{}\" was given back its old name)")),
                                text_of(s.temp));
        else
            line += fmt::format(fmt::runtime(tr(" (l'element garde le nom temporaire \u00ab {} \u00bb)",
                                                " (the item keeps the temporary name \"{}\")")),
                                text_of(s.temp));
        errors.push_back(std::move(line));
    }
    tab_reload_listing(tab, app.config.show_hidden);
    if (!done.empty())
        journal_push(app.journal, build_batch_rename_record(take_journal_id(app.journal), std::move(done)));
    if (!errors.empty()) {
        std::string message;
        for (std::size_t i = 0; i < errors.size(); ++i) {
            if (i > 0) message += '\n';
            message += errors[i];
        }
        show_alert(app, title_batch_errors(), std::move(message));
    }
}

void apply(App& app, action::SessionName& a) { apply_session_name(app, std::move(a.name), a.slot, a.is_new); }

}  // namespace

void apply_dialog_result(App& app, DialogAction action) {
    std::visit([&](auto& a) { apply(app, a); }, action);
}

}  // namespace tf
