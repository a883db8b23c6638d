#pragma once
// A shared atomic stop request: false at the start, set by the GUI, read by a worker
// without locking.
#include <atomic>
#include <memory>

namespace zembops {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline CancelFlag make_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

}  // namespace zembops
