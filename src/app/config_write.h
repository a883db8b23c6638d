#pragma once
// Writing the configuration file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/config.h"
#include "util/error.h"

namespace tf {

// The whole file text in the layout (two-space indent, fixed key order,
// "[]" for empty arrays, shortest 32-bit floats with ".0" for whole values, non-finite
// floats as null, no line end after the last "}"). nullopt when any path or text of the
// record is not valid UTF-8.
std::optional<std::string> config_to_json_text(const AppConfig& config);

struct ConfigSaveState {
    // Set from ConfigLoad::rejected at start: the first save then copies the rejected
    // file to "config.json.bad" (replacing an older one) and clears the flag.
    bool keep_rejected_copy = false;
};

// Rewrites config_file_path() from `config`: a temporary file in the same folder
// (".tarnwickfiler-config-tmp-<pid>"), fsync, rename over the old one, fsync of the
// folder; a config.json that is a symbolic link is written at its target; when no
// temporary file can be made there, the file is written in place. Mode 0600. Reports
// nothing to the user (callers may ignore the error); a record that cannot be written as
// text (invalid UTF-8) leaves the file untouched.
Result<void> save_config(const AppConfig& config, ConfigSaveState& state);
// save_config after a setting changed while running: a failed write is not reported, the
// setting stays in effect for this run and the file keeps its last content.
void save_config_unreported(const AppConfig& config, ConfigSaveState& state);

// Removes the temporary files a killed run left in the configuration folder
// (".tarnwickfiler-config-tmp-<pid>", ".tarnwickfiler-tmp-<pid>-<n>") whose process is
// gone, or carries this process's id (called at start, before any save). Nothing outside
// that folder is touched: elsewhere a process id says nothing about whose file it is.
void remove_stale_config_temporaries();

// The write step of save_config, for any path.
Result<void> write_config_file(const std::filesystem::path& path, std::string_view text);

}  // namespace tf
