/*
 * Checks ConsoleChild on POSIX. A started child must appear in the process snapshot under its pid
 * with argv0 and comm both sleep, run in a session of its own and sample as 0 after terminate.
 * Starting a missing program must return ENOENT and leave the child unstarted.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ProcessSpawn.h"
#include "platform/ProcessTable.h"

namespace velmora {
namespace {

TEST(ProcessTable, SeesAChildUnderItsName) {
  ConsoleChild child;
  ASSERT_EQ(child.createPipes(), 0);
  ASSERT_EQ(child.start({"sleep", "5"}), 0);
  bool found = false;
  for (int i = 0; i < 200 && !found; ++i) {
    for (const auto& e : snapshotProcesses())
      if (e.pid == child.pid() && e.argv0 == "sleep" && e.comm == "sleep") found = true;
    if (!found) usleep(5000);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(::getsid(child.pid()), child.pid());  // a session of its own
  child.terminate();
  EXPECT_EQ(child.sample(), 0U);
}

TEST(ConsoleChild, MissingProgramGivesNoSuchFile) {
  ConsoleChild child;
  ASSERT_EQ(child.createPipes(), 0);
  EXPECT_EQ(child.start({"/no/such/program"}), ENOENT);
  EXPECT_FALSE(child.started());
}

}  // namespace
}  // namespace velmora
