#pragma once
// Runs a piece of a test in a forked child with a time and memory limit, for code that may block
// for ever or read without end when it is wrong: the test then fails instead of hanging.

#include <functional>

namespace velmora::test {

// Forks; the child runs `body` with an alarm after `seconds` and its address space capped at
// 1 GiB, and exits with what `body` returns. Returns that exit code, or 128 + the signal that
// ended the child. Call it only while the test process runs no other threads.
int runInBoundedChild(const std::function<int()>& body, unsigned seconds = 5);

}  // namespace velmora::test
