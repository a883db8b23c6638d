/*
 * Holds one process-wide flag, false until the setter first runs.
 */
#include "app/window_state.h"

namespace tf {
namespace {
bool g_hidden = false;
}
bool main_window_hidden() { return g_hidden; }
void set_main_window_hidden(bool hidden) { g_hidden = hidden; }
}  // namespace tf
