#pragma once
// A private X server for tests that open real windows. It picks a free display itself.
#include <memory>
#include <string>

#include "process.h"

namespace tf::test {

class Xvfb {
public:
    // key_repeat false: a held key sends no repeats, however long it is held.
    explicit Xvfb(int width = 1600, int height = 1000, bool key_repeat = true);
    ~Xvfb();
    const std::string& display() const { return display_; }  // ":N"

private:
    std::unique_ptr<Child> server_;
    std::string display_;
};

}  // namespace tf::test
