#include "app/actions/interactions.h"

#include <fmt/format.h>

#include "app/actions/open_entry.h"
#include "app/app.h"
#include "app/job_dispatch.h"
#include "archive/archive_read.h"
#include "archive/extract_job.h"
#include "platform/file_ops.h"
#include "platform/folder_picker.h"
#include "platform/thread.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_utf8.h"
#include "util/utf8.h"
#include "video/encoders.h"
#include "video/media_probe.h"
#include "video/tools.h"
#include "video/video_queue.h"

namespace tf {
namespace {

std::string t(std::string_view fr, std::string_view en) { return std::string(tr(fr, en)); }

bool exists_no_follow(const std::filesystem::path& p) { return platform::lstat_info(p).has_value(); }

void toggle_favorite(App& app, const std::filesystem::path& path) {
    auto& favs = app.config.favorites;
    for (auto it = favs.begin(); it != favs.end(); ++it) {
        if (paths_equal(path_from_utf8(*it), path)) {
            favs.erase(it);
            save_config_unreported(app.config, app.config_save);
            return;
        }
    }
    // The configuration holds only UTF-8 text: a path that is not cannot be kept.
    std::string text = path_utf8(path);
    if (!is_valid_utf8(text)) {
        set_status_message(app, t("Ce chemin ne peut pas etre enregistre dans les favoris.",
                                  "This path cannot be stored in the favorites."));
        return;
    }
    favs.push_back(std::move(text));
    save_config_unreported(app.config, app.config_save);
}

void show_properties(App& app, const Tab& tab, const std::filesystem::path& path) {
    dialog::Properties d;
    d.targets = {path};
    for (const RowView e : tab.entries) {
        if (e.is_parent || !e.path_is(path)) continue;
        if (e.is_dir) {
            ++d.folder_count;
        } else {
            ++d.file_count;
            d.direct_size += e.size;
        }
    }
    app.dialog = std::move(d);
}

void run_context_action(App& app, PaneSide side, std::size_t row, EntryAction action) {
    Tab& tab = active_tab(app.pane(side));
    if (row >= tab.entries.size()) return;
    const std::filesystem::path path = tab.entries[row].path();
    const bool is_dir = tab.entries[row].is_dir;
    app.active_side = side;
    switch (action) {
        case EntryAction::Open: open_entry(app, side, path, is_dir); break;
        case EntryAction::Edit: request_open_in_editor(app, side, path); break;
        case EntryAction::Rename: {
            const auto name = path_last_name(path);
            app.dialog = dialog::Rename{path, name ? lossy_utf8(*name) : std::string(), side};
            break;
        }
        case EntryAction::Delete: {
            // Final where the location deletes without a trash.
            const LocationAllows allows = tab.location().allows();
            app.dialog = dialog::ConfirmDelete{{path}, side, allows.remove && !allows.trash};
            break;
        }
        case EntryAction::Properties: show_properties(app, tab, path); break;
        case EntryAction::ToggleFavorite: toggle_favorite(app, path); break;
        case EntryAction::ExtractHere:
            if (auto dest = extract_here_destination(path)) queue_extraction(app, path, std::move(*dest));
            break;
        case EntryAction::ExtractTo: {
            const platform::FolderPick pick = platform::pick_folder(t("Extraire vers", "Extract to"), tab.path);
            if (pick.kind == platform::FolderPick::Kind::Picked) {
                queue_extraction(app, path, pick.folder);
            } else if (pick.kind == platform::FolderPick::Kind::Failed) {
                // The picker itself could not run (zenity missing): say so rather than
                // pass for a cancel.
                show_alert(app, t("Extraire vers", "Extract to"), pick.error);
            }
            break;
        }
        case EntryAction::CompressVideo: prepare_video_job(app, path); break;
        case EntryAction::None: break;
    }
}

}  // namespace

std::optional<std::filesystem::path> extract_here_destination(const std::filesystem::path& archive) {
    const auto parent = path_parent(archive);
    if (!parent) return std::nullopt;
    const auto name = path_last_name(archive);
    std::string base = name ? lossy_utf8(path_utf8(path_from_utf8(*name).stem())) : std::string();
    if (base.empty()) base = "archive";
    std::filesystem::path candidate = path_join(*parent, base);
    for (std::uint64_t n = 2; exists_no_follow(candidate); ++n)
        candidate = path_join(*parent, fmt::format("{} ({})", base, n));
    return candidate;
}

void queue_extraction(App& app, std::filesystem::path archive, std::filesystem::path destination) {
    std::vector<std::string> keys = zembops::disk_keys_of({archive, destination});
    std::string title = fmt::format("{} {}", tr("Extraire vers", "Extract to"), path_display(destination));
    auto start = start_fn_extract_entries(std::move(archive), std::move(destination));
    enqueue_job(app, zembops::JobKind::Extract, std::move(title), std::move(keys), zembops::journal_info::None{},
                std::move(start));
}

void prepare_video_job(App& app, const std::filesystem::path& video) {
    const std::string title = t("Compression video", "Video compression");
    const auto ffmpeg = locate_tool_exe("ffmpeg");
    if (!ffmpeg) {
        show_alert(app, title, ffmpeg_missing_text());
        return;
    }
    const auto ffprobe = locate_tool_exe("ffprobe");
    if (!ffprobe) {
        show_alert(app, title, ffprobe_missing_text());
        return;
    }
    app.video_job_counter += 1;
    const std::uint64_t id = app.video_job_counter;
    auto [tx, rx] = make_channel<VideoJobEvent>();
    // Each worker sends its one event; a thread that cannot start sends it from here.
    if (!platform::spawn_detached([tx, probe = *ffprobe, video] { probe_media_info(tx, probe, video); }))
        tx.send(video_event::ProbeFailed{t("aucun fil d'execution disponible", "no thread available")});
    if (!platform::spawn_detached([tx, tool = *ffmpeg] { detect_encoders(tx, tool); }))
        tx.send(video_event::EncodersDetected{});
    VideoJob job;
    job.settings = app.video_settings.value_or(VideoSettings{});
    job.analysis_rx = std::move(rx);
    job.input_path = video;
    job.ffmpeg_path = *ffmpeg;
    job.ffprobe_path = *ffprobe;
    job.output_path = video;
    job.id = id;
    place_new_video_job(app.video_jobs, std::move(job));
}

void apply_pane_interactions(App& app, PaneSide side, bool ctrl, bool shift, std::optional<std::size_t> clicked,
                             std::optional<std::size_t> secondary_clicked, std::optional<std::size_t> double_clicked,
                             ContextAction context_action) {
    // 1. Secondary click.
    if (secondary_clicked) {
        app.active_side = side;
        Tab& tab = active_tab(app.pane(side));
        const std::size_t r = *secondary_clicked;
        if (r < tab.entries.size() && !tab.entries[r].is_parent && !tab.selection.contains(tab.entries[r].path())) {
            tab.selection.clear();
            tab.selection.insert(tab.entries[r].path());
            tab.cursor = r;
        }
    }
    // 2. Click.
    if (clicked) {
        app.active_side = side;
        Tab& tab = active_tab(app.pane(side));
        const std::size_t r = *clicked;
        if (r < tab.entries.size()) {
            if (!tab.entries[r].is_parent) {
                const std::filesystem::path& p = tab.entries[r].path();
                if (ctrl) {
                    if (auto it = tab.selection.find(p); it != tab.selection.end()) tab.selection.erase(it);
                    else tab.selection.insert(p);
                } else if (shift) {
                    // The cursor should index a row; past the listing the range is cut to it.
                    const std::size_t a = std::min(tab.cursor, tab.entries.size() - 1);
                    for (std::size_t i = std::min(a, r); i <= std::max(a, r); ++i)
                        if (!tab.entries[i].is_parent) tab.selection.insert(tab.entries[i].path());
                } else {
                    tab.selection.clear();
                    tab.selection.insert(p);
                }
            }
            tab.cursor = r;
        }
    }
    // 3. Double click.
    if (double_clicked) {
        app.active_side = side;
        const Tab& tab = active_tab(app.pane(side));
        const std::size_t r = *double_clicked;
        if (r < tab.entries.size()) open_entry(app, side, tab.entries[r].path(), tab.entries[r].is_dir);
    }
    // 4. Context-menu action.
    if (context_action.action != EntryAction::None)
        run_context_action(app, side, context_action.row, context_action.action);
}

}  // namespace tf
