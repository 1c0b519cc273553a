// The window list kept from the server's events: after every change made by another client, the
// next call lists exactly what the server itself answers, in the same order, and a call with
// nothing changed asks the server nothing.

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "OwnWindows.h"
#include "platform/X11Windows.h"

namespace velmora {

inline bool operator==(const TopLevelWindow& a, const TopLevelWindow& b) {
  return a.text == b.text && a.className == b.className;
}
inline void PrintTo(const TopLevelWindow& w, std::ostream* os) { *os << "\"" << w.text << "\"|\"" << w.className << "\""; }

namespace {

using test::listAll;
using test::OwnWindows;

// The titles of the listed windows whose class begins with "Kept", in listing order.
std::vector<std::string> ours(WindowEnumerator& e) {
  std::vector<std::string> out;
  for (const auto& w : listAll(e))
    if (w.className.starts_with("Kept")) out.push_back(w.text);
  return out;
}

class KeptList : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(own.ok()); }

  xcb_window_t window(const std::string& title, xcb_window_t parent = 0) {
    const xcb_window_t w = own.create(parent);
    own.setNetName(w, title);
    own.setClass(w, "Kept");
    return w;
  }
  // The next call must list what the server answers; returns the round trips it took.
  std::uint64_t expectMatchesServer(const char* step) {
    own.sync();
    const auto before = enumerator.stats().roundTrips;
    EXPECT_EQ(listAll(enumerator), own.reference()) << step;
    return enumerator.stats().roundTrips - before;
  }

  OwnWindows own;
  X11WindowEnumerator enumerator;
};

using V = std::vector<std::string>;

TEST_F(KeptList, ACallWithNothingChangedAsksTheServerNothing) {
  std::vector<xcb_window_t> windows;
  for (int i = 0; i < 50; ++i) windows.push_back(window("steady " + std::to_string(i)));
  own.sync();
  const auto first = listAll(enumerator);
  const auto stats = enumerator.stats();
  EXPECT_EQ(stats.rebuilds, 1U);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(listAll(enumerator), first);
  EXPECT_EQ(enumerator.stats().roundTrips, stats.roundTrips);

  // One title changed between two calls: seen at the next call, for one round trip.
  own.setNetName(windows[7], "steady changed");
  own.sync();
  const auto changed = ours(enumerator);
  EXPECT_NE(std::find(changed.begin(), changed.end(), "steady changed"), changed.end());
  EXPECT_EQ(enumerator.stats().roundTrips, stats.roundTrips + 1);
  EXPECT_EQ(enumerator.stats().fallbacks, 0U);
  for (xcb_window_t w : windows) own.destroy(w);
  EXPECT_EQ(expectMatchesServer("all gone"), 0U) << "a destroyed window needs no question";
}

TEST_F(KeptList, FollowsCreationDestructionAndRestacking) {
  const xcb_window_t a = window("a"), b = window("b"), c = window("c");
  own.sync();
  EXPECT_EQ(ours(enumerator), (V{"c", "b", "a"}));
  struct Step {
    const char* name;
    std::function<void()> change;
    V expected;
  };
  const Step steps[] = {
      {"raise a", [&] { own.raise(a); }, {"a", "c", "b"}},
      {"lower c", [&] { own.lower(c); }, {"a", "b", "c"}},
      {"c above a", [&] { own.stackAbove(c, a); }, {"c", "a", "b"}},
      {"b above a", [&] { own.stackAbove(b, a); }, {"c", "b", "a"}},
      {"moved, not restacked", [&] { own.move(b, 40); }, {"c", "b", "a"}},
      {"unmapped windows stay listed", [&] { own.map(a); own.map(b); own.map(c); own.unmap(b); }, {"c", "b", "a"}},
      {"circulate raises the lowest mapped", [&] { own.circulate(own.root(), true); }, {"a", "c", "b"}},
      {"circulate lowers the highest mapped", [&] { own.circulate(own.root(), false); }, {"c", "b", "a"}},
      {"destroyed", [&] { own.destroy(b); }, {"c", "a"}},
      {"created on top", [&] { window("d"); }, {"d", "c", "a"}},
      {"created and destroyed between two calls", [&] { own.destroy(window("e")); }, {"d", "c", "a"}},
  };
  for (const Step& step : steps) {
    step.change();
    own.sync();
    EXPECT_EQ(ours(enumerator), step.expected) << step.name;
    EXPECT_EQ(listAll(enumerator), own.reference()) << step.name;
  }
  EXPECT_EQ(enumerator.stats().fallbacks, 0U);
  EXPECT_EQ(enumerator.stats().rebuilds, 1U);
}

TEST_F(KeptList, FollowsWindowsIntoAndOutOfFrames) {
  const xcb_window_t frame = own.create();  // no class: a frame
  const xcb_window_t client = window("client", frame);
  const xcb_window_t other = window("other");
  own.sync();
  EXPECT_EQ(ours(enumerator), (V{"other", "client"}));

  own.reparent(other, frame);  // into the frame, on top of the client
  own.sync();
  EXPECT_EQ(ours(enumerator), (V{"other", "client"}));
  expectMatchesServer("reparented into the frame");

  own.stackAbove(client, other);
  EXPECT_EQ(expectMatchesServer("restacked inside the frame"), 0U);
  EXPECT_EQ(ours(enumerator), (V{"client", "other"}));

  own.setNetName(other, "other renamed");
  expectMatchesServer("renamed inside the frame");
  EXPECT_EQ(ours(enumerator), (V{"client", "other renamed"}));

  own.reparent(other, 0);  // back to the root, on top
  expectMatchesServer("reparented back");
  EXPECT_EQ(ours(enumerator), (V{"other renamed", "client"}));

  own.setClass(frame, "KeptFrame");  // with a class it is a window of its own: its child is not listed
  expectMatchesServer("frame got a class");
  EXPECT_EQ(ours(enumerator), (V{"other renamed", ""}));

  own.removeClass(frame);
  expectMatchesServer("frame lost its class");
  EXPECT_EQ(ours(enumerator), (V{"other renamed", "client"}));

  // A child of the frame that has neither class nor title is not listed until it gets one.
  const xcb_window_t bare = own.create(frame);
  expectMatchesServer("bare child");
  own.setName(bare, "bare named");
  expectMatchesServer("bare child named");

  own.destroy(frame);
  expectMatchesServer("frame destroyed");
  EXPECT_EQ(ours(enumerator), (V{"other renamed"}));
  own.destroy(other);
  expectMatchesServer("all gone");
  (void)client;
  EXPECT_EQ(enumerator.stats().fallbacks, 0U);
}

TEST_F(KeptList, AnErrorFallsBackToAskingEverythingAndBuildsTheListAfresh) {
  const xcb_window_t w = window("before the error");
  own.sync();
  EXPECT_EQ(ours(enumerator), (V{"before the error"}));

  enumerator.provokeErrorForTesting();
  own.setNetName(w, "after the error");
  own.sync();
  EXPECT_EQ(ours(enumerator), (V{"after the error"}));
  EXPECT_EQ(enumerator.stats().fallbacks, 1U);

  own.setNetName(w, "kept again");
  expectMatchesServer("next call");
  EXPECT_EQ(ours(enumerator), (V{"kept again"}));
  EXPECT_EQ(enumerator.stats().rebuilds, 2U);
  EXPECT_EQ(expectMatchesServer("steady again"), 0U);
  EXPECT_EQ(enumerator.stats().fallbacks, 1U);
}

// Only a call that found nothing changed and asked nothing offers the connection's descriptor to
// sleep on; another client's change then shows on it as input.
TEST_F(KeptList, TheChangeDescriptorGetsInputWithTheNextChange) {
  const xcb_window_t w = window("watched");
  own.sync();
  std::uint64_t seen = 0;
  const auto call = [&] { return enumerator.enumerateIfChanged(seen, [](const TopLevelWindow&) { return true; }); };
  const auto hasInput = [](int fd, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, waitMs) == 1;
  };
  EXPECT_EQ(enumerator.changeDescriptor(), -1) << "before any call";
  ASSERT_TRUE(call());
  EXPECT_EQ(enumerator.changeDescriptor(), -1) << "after a call that listed";
  ASSERT_FALSE(call());
  const int fd = enumerator.changeDescriptor();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(hasInput(fd, 100)) << "nothing happens, nothing to read";

  own.setNetName(w, "watched, renamed");
  own.sync();
  EXPECT_TRUE(hasInput(fd, 5000));
  EXPECT_TRUE(call());
  EXPECT_EQ(ours(enumerator), (V{"watched, renamed"}));

  ASSERT_FALSE(call());
  ASSERT_GE(enumerator.changeDescriptor(), 0);
  const xcb_window_t born = window("born");
  own.sync();
  EXPECT_TRUE(hasInput(fd, 5000)) << "a new window";
  EXPECT_TRUE(call());
  ASSERT_FALSE(call());
  own.destroy(born);
  own.sync();
  EXPECT_TRUE(hasInput(fd, 5000)) << "a window gone";

  enumerator.provokeErrorForTesting();
  own.sync();
  call();
  EXPECT_EQ(enumerator.changeDescriptor(), -1) << "a list that cannot be trusted is asked again";
}

// Random changes of every kind, each followed by a call that must match the server's answer.
TEST_F(KeptList, RandomChangesMatchTheServersAnswerAtEveryCall) {
  std::mt19937 random(20261212);
  std::vector<xcb_window_t> top, frames, inner;
  const auto pick = [&random](std::vector<xcb_window_t>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  const auto remove = [](std::vector<xcb_window_t>& from, xcb_window_t w) {
    from.erase(std::remove(from.begin(), from.end(), w), from.end());
  };
  int counter = 0;
  for (int step = 0; step < 400; ++step) {
    const int kind = std::uniform_int_distribution<int>(0, 11)(random);
    const std::string title = "r" + std::to_string(++counter);
    if (kind == 0 || top.size() < 3) {
      top.push_back(window(title));
    } else if (kind == 1 && frames.size() < 4) {
      const xcb_window_t f = own.create();
      frames.push_back(f);
      inner.push_back(window(title, f));
    } else if (kind == 2 && !frames.empty()) {
      inner.push_back(window(title, pick(frames)));
    } else if (kind == 3) {
      const xcb_window_t w = pick(top);
      own.destroy(w);
      remove(top, w);
    } else if (kind == 4) {
      own.raise(pick(top));
    } else if (kind == 5) {
      own.lower(pick(top));
    } else if (kind == 6) {
      const xcb_window_t w = pick(top), s = pick(top);
      if (w != s) own.stackAbove(w, s);
    } else if (kind == 7 && !inner.empty()) {
      // Between the root and a frame, either way.
      const xcb_window_t w = pick(inner);
      remove(inner, w);
      top.push_back(w);
      own.reparent(w, 0);
    } else if (kind == 8 && !frames.empty()) {
      const xcb_window_t w = pick(top);
      remove(top, w);
      inner.push_back(w);
      own.reparent(w, pick(frames));
    } else if (kind == 9) {
      const xcb_window_t w = pick(top);
      if (step % 2 == 0) own.setNetName(w, title); else own.removeNetName(w);
      own.setName(w, title + " legacy");
    } else if (kind == 10 && !frames.empty()) {
      const xcb_window_t f = pick(frames);
      if (step % 3 == 0) own.setClass(f, "KeptFrame"); else own.removeClass(f);
    } else if (kind == 11) {
      own.circulate(own.root(), step % 2 == 0);
    }
    own.sync();
    ASSERT_EQ(listAll(enumerator), own.reference()) << "step " << step << " kind " << kind;
  }
  EXPECT_EQ(enumerator.stats().fallbacks, 0U);
  EXPECT_EQ(enumerator.stats().rebuilds, 1U);
}

// Windows that come and go while the list is being read: requests about a window that has just
// gone are answered with errors, which the kept list recognises as such.
TEST_F(KeptList, WindowsGoingWhileAskedAreNoReasonToDistrustTheList) {
  std::atomic<bool> stop{false};
  std::thread churn([&stop] {
    OwnWindows other;
    int n = 0;
    while (!stop.load()) {
      const xcb_window_t w = other.create();
      other.setClass(w, "KeptChurn");
      other.setNetName(w, "churn " + std::to_string(++n));
      if (n % 4 == 0) other.sync();
      other.destroy(w);
    }
    other.sync();
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  int calls = 0;
  while (std::chrono::steady_clock::now() < end) {
    listAll(enumerator);
    ++calls;
  }
  stop.store(true);
  churn.join();
  own.sync();
  EXPECT_EQ(listAll(enumerator), own.reference());
  EXPECT_GT(calls, 10);
  EXPECT_EQ(enumerator.stats().fallbacks, 0U);
}

}  // namespace
}  // namespace velmora
