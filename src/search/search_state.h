#pragma once
// `App.search`: the search window's fields, the running search's channel and the results
// received; starting, cancelling and the frame's intake of the worker's messages.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "search/search_worker.h"
#include "util/error.h"

namespace tf {

// The receiving end of a running search and its stop flag.
struct SearchChannel {
    Receiver<SearchMessage> receiver;
    zembops::CancelFlag cancel;
};

struct SearchState {
    // From Start until Done arrives, the window is closed or a new search replaces it.
    std::optional<SearchChannel> channel;
    std::filesystem::path root;  // the folder of the last search started
    std::string root_text;       // the Folder field
    std::string mask;            // the Name mask field
    std::string content;         // the Content field
    std::vector<SearchHit> results;
    std::uint64_t scanned = 0;  // the last count the worker sent
    bool regular_expression = false;
    bool case_sensitive = false;
    bool running = false;
    // Why the last search ended without its final count (the worker could not start, or
    // its channel closed without Done).
    std::optional<std::string> error;
};

// A closed-form state on a folder: its path in the Folder field, the other fields empty.
SearchState new_search_state(const std::filesystem::path& root);

// Start: the Folder text (white space around it ignored) must be an existing folder, and
// a regular expression must compile; else the error's text is the message to show and
// nothing changes. Otherwise a running search is stopped, the results are cleared and a
// new worker starts.
Result<void> start_search(SearchState& state);

// Cancel: the flag of a running search is set; its late results and Done still arrive.
void cancel_search(SearchState& state);

// The frame's intake: every waiting message, without waiting. Returns true while a search
// runs (the caller asks for another frame).
bool take_search_state_messages(SearchState& state);

}  // namespace tf
