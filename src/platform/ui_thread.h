#pragma once
// What the thread that runs the window needs of the system for as long as it runs it: the
// window host holds one from its start to its end.
//  - Windows: COM's single-threaded apartment. The shell's icons and dialogs and the drag
//    loop run on that thread, each entering the apartment for its own call; held here, those
//    entries are only counted, and COM stays up between them for every thread of the
//    program. Entered before any other thread's apartment, it is the last one left.
//  - Linux: nothing.
#include <memory>

namespace tf::platform {

class UiThreadScope {
public:
    UiThreadScope();
    ~UiThreadScope();
    UiThreadScope(const UiThreadScope&) = delete;
    UiThreadScope& operator=(const UiThreadScope&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tf::platform
