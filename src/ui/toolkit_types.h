#pragma once
// The toolkit's vector, colour and font types by name only, for headers that pass them
// through without using them: such a header includes this file instead of imgui.h, and the
// file that calls the toolkit includes imgui.h itself. ImU32 repeats the toolkit's own
// typedef (any file that sees both would not compile if they differed).
struct ImVec2;
struct ImVec4;
struct ImFont;
struct ImDrawList;
typedef unsigned int ImU32;
