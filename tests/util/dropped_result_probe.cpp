// Compiled, never run, by two tests with the project's warning flags: as it is it builds;
// with TF_DROP_A_RESULT, where a Result is dropped unread, it must not.
#include "util/error.h"

tf::Result<int> answer() { return 42; }

int main() {
#ifdef TF_DROP_A_RESULT
    answer();
#else
    (void)answer();  // the probe's control: a discard said out loud builds
#endif
    return 0;
}
