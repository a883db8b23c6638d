/*
 * Carries a search from the window's fields to a detached worker thread and its results back.
 * start_search checks the fields, replaces the old channel and gives the worker a request with the
 * sending end and a stop flag; take_search_state_messages drains the receiving end until Done or a
 * closed channel. The thread's lambda takes the request alone, with no reference to the state.
 */
#include "search/search_state.h"

#include <fmt/format.h>

#include <utility>

#include "platform/fs_probe.h"
#include "platform/thread.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_utf8.h"
#include "util/regex.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace tf {
namespace {

std::string valid_text(const std::string& s) { return is_valid_utf8(s) ? s : lossy_utf8(s); }

// PCRE2's message and offset apart, out of the compile error "<message> (offset N)".
std::string invalid_regex_text(const std::string& error) {
    std::string message = error, offset = "0";
    const auto at = error.rfind(" (offset ");
    if (at != std::string::npos && error.ends_with(')')) {
        message = error.substr(0, at);
        // Nine characters of " (offset " are skipped, and the tenth taken off is the closing
        // parenthesis: "x (offset 12)" has size 13 and `at` 1, so two characters from index 10
        // give "12".
        offset = error.substr(at + 9, error.size() - at - 10);
    }
    return fmt::format(fmt::runtime(tr("Expression reguliere invalide : {} (position {})",
                                       "Invalid regular expression: {} (offset {})")),
                       message, offset);
}

}  // namespace

SearchState new_search_state(const std::filesystem::path& root) {
    SearchState s;
    s.root = root;
    s.root_text = path_display(root);
    return s;
}

Result<void> start_search(SearchState& state) {
    const std::filesystem::path path = path_from_utf8(trim_unicode_space(valid_text(state.root_text)));
    if (path.empty() || !platform::is_existing_folder(path))
        return std::unexpected(Error{fmt::format(fmt::runtime(tr("\"{}\" n'est pas un dossier accessible.",
                                                                 "\"{}\" is not an accessible folder.")),
                                                 path_display(path)),
                                     std::nullopt});
    // Compiled here just to report a bad pattern; the result is dropped, and ContentTest compiles
    // the pattern again from the request.
    if (state.regular_expression && !state.content.empty()) {
        auto re = Regex::compile(state.content, RegexOptions{.caseless = !state.case_sensitive});
        if (!re) return std::unexpected(Error{invalid_regex_text(re.error().text), std::nullopt});
    }
    state.root = path;
    // The flag stops the old worker, and dropping its receiver keeps its late hits out of the new
    // results.
    if (state.channel) state.channel->cancel->store(true);
    state.channel.reset();
    state.results.clear();
    state.scanned = 0;
    state.error.reset();
    state.running = true;

    SearchRequest request;
    const bool any_mask = !trim_unicode_space(valid_text(state.mask)).empty();
    // A mask of white space alone counts as none; any other goes on as typed, untrimmed.
    if (any_mask) request.mask = state.mask;
    if (!state.content.empty()) request.content = state.content;
    request.root = path;
    request.regular_expression = state.regular_expression;
    request.case_sensitive = state.case_sensitive;
    request.cancel = zembops::make_cancel_flag();
    auto [tx, rx] = make_channel<SearchMessage>();
    request.sender = std::move(tx);
    // The flag is copied here because the request is moved into the thread's lambda just below.
    state.channel.emplace(SearchChannel{std::move(rx), request.cancel});
    const bool started = platform::spawn_detached_thread(
        [request = std::move(request)]() mutable { search_thread(std::move(request)); });
    // The old results are already gone by now, so this failure is told through `error` while the
    // function still returns success.
    if (!started) {
        state.channel.reset();
        state.running = false;
        state.error = std::string(tr("Impossible de demarrer la recherche.", "Could not start the search."));
    }
    return {};
}

void cancel_search(SearchState& state) {
    // The channel stays, so the intake can go on draining it, while `running` drops at once.
    if (state.channel) state.channel->cancel->store(true);
    state.running = false;
}

bool take_search_state_messages(SearchState& state) {
    while (state.channel) {
        SearchMessage m;
        const RecvStatus st = state.channel->receiver.try_recv(m);
        if (st == RecvStatus::Empty) break;
        if (st == RecvStatus::Closed) {
            // The worker ended without its final count.
            state.channel.reset();
            state.running = false;
            state.error = std::string(tr("Erreur interne de connexion.", "Internal connection error."));
            break;
        }
        if (auto* hit = std::get_if<search_msg::Hit>(&m)) {
            state.results.push_back(std::move(hit->hit));
        } else if (auto* p = std::get_if<search_msg::Progress>(&m)) {
            state.scanned = p->scanned;
        } else if (auto* d = std::get_if<search_msg::Done>(&m)) {
            state.scanned = d->scanned;
            state.running = false;
            state.channel.reset();
            break;
        }
    }
    return state.running;
}

}  // namespace tf
