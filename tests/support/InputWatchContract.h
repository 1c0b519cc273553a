#pragma once
// What a loop that can watch a descriptor (UiLoop::watchInput) promises, as a type-parameterised
// suite over the same drivers as UiLoopContract.h. POSIX descriptors: a pipe stands in for a
// connection whose peer may write at any time.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/UniqueFd.h"

namespace velmora {

template <typename Driver>
class InputWatchContract : public ::testing::Test {
 protected:
  Driver driver;

  void settle() { driver.pumpUntil([] { return false; }, std::chrono::milliseconds(60)); }
  static void put(const UniqueFd& fd) { ASSERT_EQ(::write(fd.get(), "x", 1), 1); }
  static void take(const UniqueFd& fd) {
    char byte = 0;
    ASSERT_EQ(::read(fd.get(), &byte, 1), 1);
  }
};

TYPED_TEST_SUITE_P(InputWatchContract);

TYPED_TEST_P(InputWatchContract, AnArmedWatchCallsItsHandlerOnceOnTheUiThreadPerArm) {
  SysError error;
  Pipe pipe = makePipe(error);
  ASSERT_TRUE(pipe.readEnd) << error.call;
  const auto uiThread = std::this_thread::get_id();
  int calls = 0;
  bool onUiThread = true;
  auto watch = this->driver.loop.watchInput(pipe.readEnd.get(), [&] {
    ++calls;
    onUiThread = onUiThread && std::this_thread::get_id() == uiThread;
  });
  ASSERT_TRUE(watch);

  this->put(pipe.writeEnd);
  this->settle();
  EXPECT_EQ(calls, 0) << "created unarmed";

  watch->arm();
  EXPECT_TRUE(this->driver.pumpUntil([&] { return calls == 1; }, std::chrono::seconds(5)))
      << "input already waiting calls the handler at once";
  this->settle();
  EXPECT_EQ(calls, 1) << "once per arm, though the input is still unread";

  this->take(pipe.readEnd);
  watch->arm();
  this->settle();
  EXPECT_EQ(calls, 1) << "nothing to read, no call";
  std::thread([&] { this->put(pipe.writeEnd); }).join();
  EXPECT_TRUE(this->driver.pumpUntil([&] { return calls == 2; }, std::chrono::seconds(5)))
      << "input written by another thread while armed";
  EXPECT_TRUE(onUiThread);

  this->take(pipe.readEnd);
  watch->arm();
  watch->disarm();
  this->put(pipe.writeEnd);
  this->settle();
  EXPECT_EQ(calls, 2) << "a disarmed watch stays quiet";

  watch->arm();  // destroyed armed, with input waiting: nothing runs afterwards
  watch.reset();
  this->settle();
  EXPECT_EQ(calls, 2);
}

REGISTER_TYPED_TEST_SUITE_P(InputWatchContract, AnArmedWatchCallsItsHandlerOnceOnTheUiThreadPerArm);

}  // namespace velmora
