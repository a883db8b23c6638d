/*
 * Builds history entries for file operations and keeps them in a growing list. A builder turns an
 * operation's paths into translated texts, adds the data its undo needs and sets the status.
 * Finished jobs go through journal_record_finished_job, which takes the id, builds the entry and
 * appends it in one pass; the other builders leave the id and the append to their caller. Lookups
 * return pointers into the list, which may dangle after the next append.
 */
#include "journal/journal.h"

#include <optional>

#include <fmt/format.h>

#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

// Empty for a path without a last name, which leaves that side of the arrow blank.
std::string last_name_text(const std::filesystem::path& p) {
    auto name = path_last_name(p);
    return name ? lossy_utf8(*name) : std::string();
}

// "a → b", with " (+n more)" when n further items follow.
std::string arrow_label(const std::string& first, const std::string& second, std::size_t more) {
    if (more == 0) return fmt::format("{} \u2192 {}", first, second);
    // The format is picked at run time, so fmt can't check it while compiling: both languages must
    // take the same three arguments in the same order. With more = 2 the English text ends in "(+2
    // more)".
    return fmt::format(fmt::runtime(tr("{} \u2192 {} (+{} autres)", "{} \u2192 {} (+{} more)")), first, second, more);
}

JournalEntry make_entry(std::uint64_t id, std::string label, std::string description, JournalOp op,
                        JournalStatus status) {
    JournalEntry e;
    e.label = std::move(label);
    e.description = std::move(description);
    e.op = std::move(op);
    e.timestamp = now();
    e.id = id;
    e.undone = false;
    e.status = status;
    return e;
}

// Neither text may hold a second placeholder: fmt throws when it has no argument for one.
std::string count_label(std::string_view fr, std::string_view en, std::uint64_t n) {
    return fmt::format(fmt::runtime(tr(fr, en)), n);
}

}  // namespace

void journal_push(Journal& journal, JournalEntry entry) { journal.entries.push_back(std::move(entry)); }

// Returns the value before the increment: a new journal gives 1, then 2.
std::uint64_t take_journal_id(Journal& journal) { return journal.next_id++; }

JournalEntry build_rename_record(std::uint64_t id, const std::filesystem::path& from, const std::filesystem::path& to) {
    return make_entry(id, std::string(tr("Renommage", "Rename")),
                      arrow_label(last_name_text(from), last_name_text(to), 0), journal_op::Rename{from, to},
                      JournalStatus::Undoable);
}

JournalEntry build_new_folder_record(std::uint64_t id, const std::filesystem::path& path) {
    return make_entry(id, std::string(tr("Nouveau dossier", "New folder")), path_display(path),
                      journal_op::CreateFolder{path}, JournalStatus::Undoable);
}

JournalEntry build_new_file_record(std::uint64_t id, const std::filesystem::path& path) {
    return make_entry(id, std::string(tr("Nouveau fichier", "New file")), path_display(path),
                      journal_op::CreateFile{path}, JournalStatus::Undoable);
}

JournalEntry build_batch_rename_record(std::uint64_t id,
                                       std::vector<std::pair<std::filesystem::path, std::filesystem::path>> renames) {
    // Counted before the list is moved into the op below; three renames give "a → b (+2 more)".
    const std::size_t n = renames.size();
    std::string description;
    if (n > 0)
        description = arrow_label(last_name_text(renames.front().first), last_name_text(renames.front().second), n - 1);
    return make_entry(id, count_label("Renommage par lot \u00b7 {} fichier(s)", "Batch rename \u00b7 {} file(s)", n),
                      std::move(description), journal_op::BatchRename{std::move(renames)}, JournalStatus::Undoable);
}

std::string journal_items_label(const std::vector<std::filesystem::path>& items, const std::string& destination) {
    // Guards front() and the size() - 1 below, which would wrap round for an empty list.
    if (items.empty()) return arrow_label(std::string(), destination, 0);
    return arrow_label(path_display(items.front()), destination, items.size() - 1);
}

std::string common_parent_label(const std::vector<std::filesystem::path>& paths) {
    std::optional<std::filesystem::path> reference;
    for (const auto& p : paths) {
        auto parent = path_parent(p);
        // A path with no parent neither sets the reference nor counts as a different folder.
        if (!parent) continue;
        if (!reference) {
            reference = std::move(parent);
        } else if (!paths_equal(*reference, *parent)) {
            return std::string(tr("plusieurs dossiers", "multiple folders"));
        }
    }
    return reference ? path_display(*reference) : std::string();
}

JournalEntry build_finished_job_record(std::uint64_t id, zembops::FinishedJobRecord record) {
    namespace ji = zembops::journal_info;
    // The label counts files_done, while the "+n more" of a move or copy counts its sources, so
    // the two can differ.
    const std::uint64_t n = record.files_done;
    if (auto* mv = std::get_if<ji::Move>(&record.journal_info)) {
        // Built ahead of the call below: its arguments are evaluated in no fixed order, and one of
        // them moves the sources and destination away.
        std::string description = journal_items_label(mv->sources, path_display(mv->destination));
        return make_entry(id, count_label("Deplacer \u00b7 {} element(s)", "Move \u00b7 {} element(s)", n),
                          std::move(description),
                          journal_op::Move{std::move(mv->sources), std::move(mv->destination), std::move(mv->moved)},
                          record.no_errors ? JournalStatus::Undoable : JournalStatus::ErrorsOccurred);
    }
    if (auto* cp = std::get_if<ji::Copy>(&record.journal_info)) {
        return make_entry(id, count_label("Copier \u00b7 {} element(s)", "Copy \u00b7 {} element(s)", n),
                          journal_items_label(cp->sources, path_display(cp->destination)), journal_op::Copy{},
                          JournalStatus::NothingToUndo);
    }
    // std::get throws for a record that is none of the three kinds; journal_record_finished_job
    // skips records without journal information beforehand.
    auto& del = std::get<ji::Delete>(record.journal_info);
    if (del.permanent) {
        return make_entry(
            id,
            count_label("Suppression definitive \u00b7 {} element(s)", "Permanent deletion \u00b7 {} element(s)", n),
            common_parent_label(del.paths), journal_op::PermanentDelete{}, JournalStatus::Irreversible);
    }
    // Worked out before trashed_items is moved into the op. A job without errors that lists no
    // trashed items still gets ErrorsOccurred, as there is nothing to restore from.
    const bool undoable = record.no_errors && !record.trashed_items.empty();
    return make_entry(id, count_label("Corbeille \u00b7 {} element(s)", "Recycle Bin \u00b7 {} element(s)", n),
                      common_parent_label(del.paths), journal_op::Trash{std::move(record.trashed_items)},
                      undoable ? JournalStatus::Undoable : JournalStatus::ErrorsOccurred);
}

void journal_record_finished_job(Journal& journal, std::vector<zembops::FinishedJobRecord> records) {
    for (auto& rec : records) {
        if (!zembops::has_journal_info(rec.journal_info)) continue;
        // Taken after the check above, so a skipped record uses up no id.
        const std::uint64_t id = take_journal_id(journal);
        journal_push(journal, build_finished_job_record(id, std::move(rec)));
    }
}

const JournalEntry* latest_open_entry(const std::vector<JournalEntry>& journal) {
    for (auto it = journal.rbegin(); it != journal.rend(); ++it)
        if (!it->undone) return &*it;
    return nullptr;
}

// Ids are unique as long as each comes from take_journal_id; null when none matches.
JournalEntry* find_journal_entry(std::vector<JournalEntry>& journal, std::uint64_t id) {
    for (auto& e : journal)
        if (e.id == id) return &e;
    return nullptr;
}

}  // namespace tf
