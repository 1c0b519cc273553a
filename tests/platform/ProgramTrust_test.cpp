// Which directories the client, run as root, may start programs from.
#include "platform/ProgramTrust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/BoundedChild.h"
#include "support/ProcessCensus.h"
#include "support/ScopedCurrentDirectory.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Owner and group id given to chown in the cases below, so that an entry belongs to someone other
// than root.
constexpr uid_t kNobody = 65534;

// A client directory of root's own: AppProfile with a program, a key and a link to a system program.
class ProgramTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // chown to another owner and the distrust under test both need an effective uid of 0, so any
    // other user skips the whole suite.
    if (::geteuid() != 0) GTEST_SKIP() << "only the administrator distrusts directories";
    fs::create_directories(app() + "/AppProfile/cert");
    fs::create_directories(app() + "/AppProfile/bin");
    test::writeBytes(app() + "/AppProfile/openvpn.exe", "#!/bin/sh\n");
    fs::permissions(app() + "/AppProfile/openvpn.exe", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    test::writeBytes(app() + "/AppProfile/cert/key.key", "k");
    // The link points at a root-owned system program, and the tree still counts as trusted with it
    // in place; together with the second case, which reports the link's target, this shows links
    // are judged by what they point to.
    fs::create_symlink("/bin/sh", app() + "/AppProfile/bin/openvpn.exe");
  }
  std::string app() const { return dir_.path() + "/app"; }

  test::TempDir dir_;
  // A second directory outside app(), so the foreign file in the link case lies outside the
  // checked tree and only the link leads to it.
  test::TempDir elsewhere_;
};

TEST_F(ProgramTrustTest, OnlyATreeNoOtherUserCanChangeIsTrusted) {
  EXPECT_TRUE(programDirectoryTrust(app(), "AppProfile").trusted) << "under the sticky /tmp, all root's own";
  // A profile name with no directory under app() is still trusted.
  EXPECT_TRUE(programDirectoryTrust(app(), "Missing").trusted) << "nothing there to run";

  struct Case {
    const char* name;
    std::function<std::string()> plant;  // returns the path that must be named
    const char* reason;
  };
  // Lives in elsewhere_, so remove_all(app()) between cases does not reach it; it is removed by
  // name at the top of each pass instead.
  const std::string foreign = elsewhere_.path() + "/foreign";
  const Case cases[] = {
      {"a program of another user",
       [&] {
         EXPECT_EQ(::chown((app() + "/AppProfile/openvpn.exe").c_str(), kNobody, kNobody), 0);
         return app() + "/AppProfile/openvpn.exe";
       },
       "it belongs to another user"},
      {"a link to another user's file",
       [&] {
         test::writeBytes(foreign, "x");
         EXPECT_EQ(::chown(foreign.c_str(), kNobody, kNobody), 0);
         fs::create_symlink(foreign, app() + "/AppProfile/bin/tapinstall.exe");
         return foreign;
       },
       "it belongs to another user"},
      {"a subdirectory open to all",
       [&] {
         fs::permissions(app() + "/AppProfile/cert", fs::perms::all);
         return app() + "/AppProfile/cert";
       },
       "other users may change it"},
      {"a file writable by another group",
       [&] {
         EXPECT_EQ(::chown((app() + "/AppProfile/cert/key.key").c_str(), 0, kNobody), 0);
         fs::permissions(app() + "/AppProfile/cert/key.key", fs::perms::group_write, fs::perm_options::add);
         return app() + "/AppProfile/cert/key.key";
       },
       "other users may change it"},
      {"the working directory of another user",
       [&] {
         EXPECT_EQ(::chown(app().c_str(), kNobody, kNobody), 0);
         return app();
       },
       "it belongs to another user"},
      {"a directory above, open to all without the sticky bit",
       [&] {
         fs::permissions(dir_.path(), fs::perms::all);
         return dir_.path();
       },
       "other users may change it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a clean tree.
    fs::remove_all(app());
    fs::remove(foreign);
    // remove_all only clears app(), so the mode change of the last case on dir_ itself is undone
    // here before any further pass.
    fs::permissions(dir_.path(), fs::perms::owner_all);
    // Rebuilds the fixture tree by hand, since the fixture's own SetUp ran only once for the whole
    // test.
    SetUp();
    const std::string atFault = c.plant();
    const ProgramTrust trust = programDirectoryTrust(app(), "AppProfile");
    EXPECT_FALSE(trust.trusted);
    // The reported path must be the one entry the case spoiled: the program, the link's target,
    // the subdirectory, the key file, app() itself, or the directory above it.
    EXPECT_EQ(trust.path, atFault);
    EXPECT_EQ(trust.reason, c.reason);
  }
}

TEST_F(ProgramTrustTest, AnUnprivilegedProcessTrustsWhatItMayRun) {
  EXPECT_EQ(::chown((app() + "/AppProfile/openvpn.exe").c_str(), kNobody, kNobody), 0);
  const int outcome = test::runInBoundedChild([&] {
    // The uid is dropped in the child only, so the test process stays root; exit code 2 keeps a
    // failed drop apart from a distrust result, which is 1.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 2;
    return programDirectoryTrust(app(), "AppProfile").trusted ? 0 : 1;
  });
  // The program has the same foreign owner as in the first case, yet a process running as that uid
  // trusts the tree, so ownership is judged against the caller.
  EXPECT_EQ(outcome, 0);
}

}  // namespace
}  // namespace velmora
