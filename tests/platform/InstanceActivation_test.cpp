/*
 * Exercises the activation channel, a Unix socket at a path: a listener is created, a request
 * connects to it and the listener takes the request. A request must fail when nothing listens,
 * when a closed listener's path remains, when the path is a plain file or when the path is too
 * long for a socket address. A new listener must take over a leftover path, and the address is
 * built under XDG_RUNTIME_DIR.
 */
#include "platform/InstanceActivation.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/ProcessCensus.h"

namespace velmora {
namespace {

TEST(InstanceActivation, ARequestReachesTheListenerOnce) {
  test::TempDir dir;
  const std::string address = dir.path() + "/Fp_sffzamjcfbxov_bh.activate";
  UniqueFd listener = listenForActivation(address);
  ASSERT_TRUE(listener.valid());
  struct stat st {};
  ASSERT_EQ(::stat(address.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "only the user may connect";
  EXPECT_EQ(takeActivationRequests(listener.get()), 0) << "nothing waits yet";
  // The reply comes from the listener's side, so a request waits for the listener to take it.
  std::thread taker([&] {
    // Polls up to 200 times, 5 ms apart, stopping as soon as a request has been taken.
    for (int i = 0; i < 200 && takeActivationRequests(listener.get()) == 0; ++i) ::usleep(5000);
  });
  EXPECT_TRUE(requestActivation(address));
  taker.join();
  EXPECT_EQ(takeActivationRequests(listener.get()), 0) << "taken once";
}

TEST(InstanceActivation, NobodyListeningOrSomethingElseThereIsNoActivation) {
  test::TempDir dir;
  const std::string address = dir.path() + "/x.activate";
  EXPECT_FALSE(requestActivation(address)) << "no channel";
  {
    UniqueFd listener = listenForActivation(address);
    ASSERT_TRUE(listener.valid());
  }
  // The listener's descriptor was closed at the end of the block above.
  EXPECT_FALSE(requestActivation(address)) << "a dead instance's channel";
  std::filesystem::remove(address);
  std::ofstream(address) << "a plain file";
  EXPECT_FALSE(requestActivation(address)) << "not a socket";
  // Two hundred characters plus the directory exceed the path field of a Unix socket address.
  EXPECT_FALSE(requestActivation(dir.path() + "/" + std::string(200, 'n'))) << "an address too long for a socket";
}

TEST(InstanceActivation, ANewInstanceReplacesALeftoverChannel) {
  test::TempDir dir;
  const std::string address = dir.path() + "/x.activate";
  UniqueFd dead = listenForActivation(address);
  ASSERT_TRUE(dead.valid());
  dead.reset();  // the instance died without removing its channel
  UniqueFd listener = listenForActivation(address);
  ASSERT_TRUE(listener.valid());
  std::thread taker([&] {
    for (int i = 0; i < 200 && takeActivationRequests(listener.get()) == 0; ++i) ::usleep(5000);
  });
  EXPECT_TRUE(requestActivation(address));
  taker.join();
}

TEST(InstanceActivation, TheAddressIsInTheUsersPrivateDirectory) {
  test::TempDir runtime;  // made 0700, like a runtime directory
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = saved != nullptr ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  EXPECT_EQ(activationAddress("Fp_sffzamjcfbxov_bh"), runtime.path() + "/Fp_sffzamjcfbxov_bh.activate");
  // Restores XDG_RUNTIME_DIR, or removes it if it was unset, so later tests see the original
  // environment.
  if (saved != nullptr)
    ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace velmora
