#include <algorithm>

#include "platform/process.h"

// The parts of a child's pipe that are the same on both systems: its ownership and its
// lines; reading and closing it are each system's.
namespace tf::platform {

InputPipe& InputPipe::operator=(InputPipe&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

InputPipe::~InputPipe() { close(); }

PipeLineReader::PipeLineReader(InputPipe pipe, std::size_t buffer_size)
    : pipe_(std::move(pipe)), buf_(std::max<std::size_t>(buffer_size, 16)) {}

bool PipeLineReader::next(std::string& line) {
    line.clear();
    for (;;) {
        for (std::size_t i = begin_; i < end_; ++i) {
            if (buf_[i] != '\n') continue;
            line.append(buf_.data() + begin_, i - begin_);
            begin_ = i + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        line.append(buf_.data() + begin_, end_ - begin_);
        begin_ = end_ = 0;
        if (eof_) break;
        auto n = pipe_.read(buf_.data(), buf_.size());
        if (!n || *n == 0) {
            eof_ = true;
            break;
        }
        end_ = *n;
    }
    if (line.empty()) return false;
    if (line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace tf::platform
