#pragma once
// The toolkit's side of the program's start and end, beside the App's own (app_create,
// app_on_exit): at the start, the style the configuration asks for and the UI probe on the
// current context; at the end, the icon textures are released.

namespace tf {

struct App;

// After app_create, on the GUI thread with the toolkit's context current.
void toolkit_start(const App& app);
// After app_on_exit.
void toolkit_end();

}  // namespace tf
