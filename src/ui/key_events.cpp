#include "ui/key_events.h"

namespace tf {

FrameKeyEvents& frame_key_events() {
    static FrameKeyEvents events;
    return events;
}

}  // namespace tf
