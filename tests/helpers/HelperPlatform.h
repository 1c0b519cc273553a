#pragma once
// What the helper programs do differently per platform, chosen by the build (one file each).

namespace velmora::helper {

// Standard output and error written byte for byte (no CR added before LF on Windows).
void useBinaryOutput();
// Starts a grandchild that keeps this program's stdout open, prints "grandchild PID" on it and
// sleeps ms milliseconds; returns at once.
void startGrandchild(const char* self, long ms);
// Sleeps until the program is killed.
[[noreturn]] void sleepForever();

}  // namespace velmora::helper
