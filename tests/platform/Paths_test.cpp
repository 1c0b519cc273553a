#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/ProcessCensus.h"
#include "support/ScopedCurrentDirectory.h"

namespace velmora {
namespace {

TEST(Paths, ExecutableDirectoryHasItsTrailingSeparator) {
  const std::string dir = executableDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir, std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");
}

TEST(Paths, CurrentDirectoryIsTakenAtEachCall) {
  test::TempDir dir;
  {
    test::ScopedCurrentDirectory cwd(dir.path());
    EXPECT_EQ(currentDirectory(), std::filesystem::canonical(dir.path()).string());
  }
  test::ScopedCurrentDirectory root("/");
  EXPECT_EQ(currentDirectory(), "/");
}

TEST(Paths, NativePathTurnsBackslashesIntoSeparators) {
  EXPECT_EQ(nativePath("/opt/v/\\AppProfile\\account.dat"), "/opt/v//AppProfile/account.dat");
  EXPECT_EQ(nativePath("AppProfile\\cert\\ca.crt"), "AppProfile/cert/ca.crt");
  EXPECT_EQ(nativePath("plain name"), "plain name");
  EXPECT_EQ(nativePath(""), "");
}

}  // namespace
}  // namespace velmora
