#pragma once
// Checks that a call throws a given exception class with an exact message: the class tells the
// caller's handler what happened, and the message is the text the user sees.

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace velmora::test {

template <class E, class Fn>
::testing::AssertionResult throwsWithText(Fn&& fn, const std::string& text) {
  try {
    fn();
  } catch (const E& e) {
    if (e.what() == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the message is \"" << e.what() << "\", not \"" << text << "\"";
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "another exception: " << e.what();
  }
  return ::testing::AssertionFailure() << "nothing thrown";
}

}  // namespace velmora::test
