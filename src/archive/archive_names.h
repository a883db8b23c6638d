#pragma once
// What member names say besides their path (the index names themselves come from the
// extraction rules, archive/entry_paths.h).
#include <string_view>

namespace tf {

// A stored name that ends with '/' or '\' names a folder.
bool stored_name_is_dir(std::string_view stored);

// True when a component of `name` is empty, "." or "..". Index names never hold one
// (they are the names extraction writes); a row is never made of one all the same.
bool member_name_has_bad_component(std::string_view name);

}  // namespace tf
