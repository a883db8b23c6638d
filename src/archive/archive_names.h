#pragma once
// Member names as the index keeps them: every '/' and '\' at either end removed, then
// '\' between components turned into '/'. Zip and 7z names are normalised alike.
#include <string>
#include <string_view>

namespace tf {

// The normalised name; empty when the stored name is nothing but separators.
std::string normalise_member_name(std::string_view stored);

// A stored name that ends with '/' or '\' names a folder.
bool stored_name_is_dir(std::string_view stored);

// True when a component of the normalised name is empty, "." or "..": such a name is
// kept in the index but builds no row and is never a path part.
bool member_name_has_bad_component(std::string_view name);

}  // namespace tf
