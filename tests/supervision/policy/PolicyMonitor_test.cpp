/*
 * Tests how a periodic Timer3 tick closes the client when a peer-to-peer word appears in a
 * window's entry while a policed location is selected. The entry is the window text, a blank, then
 * the class, each cut to 254 characters. Windows come from three sources: helper processes
 * (XWindow), windows the test creates itself (OwnWindows) on the real X11 enumerator, or the
 * fixture's fixed list, which counts its enumerate calls. A hit closes the form with no dialog or
 * beep and frees the title list and both word lists. It also requests an address renewal, but only
 * while the status reads "No internet connection". When nothing has changed, the timer rests
 * without ticking until a window or the location changes.
 */
#include "session/ServerCatalogue.h"
#include "supervision/PolicyMonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "XWindow.h"
#include "support/ChildProcess.h"
#include "FormFixture.h"
#include "OwnWindows.h"
#include "app/AddressCommands.h"

namespace velmora {
namespace {

using test::XWindow;

class PolicyMonitorTest : public test::FormFixture {
 protected:
  // A window of our own titled `title`, of class "KeptEditor", that the server already knows.
  static xcb_window_t keptEditor(test::OwnWindows& own, const std::string& title) {
    // The window is created on the test's own connection, so it is in the server before the first
    // tick looks.
    const xcb_window_t w = own.create();
    own.setNetName(w, title);
    own.setClass(w, "KeptEditor");
    // Without this sync, the title and class could still be queued on the test's connection when
    // the tick reads them.
    own.sync();
    return w;
  }
  // Whether the monitor's last listing holds this entry.
  bool listed(const std::string& entry) const {
    // Only valid while the list exists; a close frees window_titles, so call this only on a form
    // that is still open.
    const auto& lines = form->window_titles->lines();
    return std::find(lines.begin(), lines.end(), entry) != lines.end();
  }
};

TEST_F(PolicyMonitorTest, TorrentWindowClosesAPolicedClientWithinATickWithoutAMessage) {
  XWindow window({"--title", "Torrent - 3 downloads", "--class", "Transfer"});
  ASSERT_TRUE(window.ready());
  selectLocation("Germany - Nuremberg");

  // The tick is called directly, with no event loop, so any close must happen inside this single
  // call.
  Timer3Timer(*form);

  EXPECT_TRUE(form->closed());
  EXPECT_EQ(closedCount, 1);
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_TRUE(dialogs.beeps.empty());
  EXPECT_TRUE(shell.requests.empty()) << "no renew while the status is not \"No internet connection\"";
  // A close frees the title list and both word lists, so a later tick finds them null.
  EXPECT_FALSE(form->window_titles);
  EXPECT_FALSE(form->policy_words_strict);
  EXPECT_FALSE(form->policy_words_basic);

  Timer3Timer(*form);  // a tick after the close finds the lists gone and does nothing
  // closedCount staying at 1 shows the close is not repeated.
  EXPECT_EQ(closedCount, 1);
}

TEST_F(PolicyMonitorTest, Timer3TicksOnTheLoopCloseTheClient) {
  XWindow window({"--title", "uTorrent", "--class", "Transfer"});
  ASSERT_TRUE(window.ready());
  selectLocation("Germany - Nuremberg");
  // Routes real timer expiries through the tick, so the close here comes from the loop and not
  // from a direct call.
  form->Timer3.OnTimer = [this] { Timer3Timer(*form); };
  EXPECT_TRUE(loop.runUntil([this] { return form->closed(); }, std::chrono::seconds(5)));
  EXPECT_EQ(closedCount, 1);
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(PolicyMonitorTest, OnlyPolicedLocationsClose) {
  XWindow window({"--title", "Torrent", "--class", "Transfer"});
  ASSERT_TRUE(window.ready());
  struct Case {
    const char* location;
    bool closes;
  };
  // The empty location and the two unpoliced cities keep the client open although the window's
  // title holds a hit.
  const Case cases[] = {
      {"", false},
      {"France - Paris", false},
      {"Netherlands - Amsterdam", false},
      {"Germany - Nuremberg", true},
      {"United Kingdom - London", true},
      {"United States - Las Vegas", true},
      {"United States - San Jose", true},
      {"Netflix & Hulu USA", true},
      {"Canada - Ontario", true},
      {"India - Mumbai", true},
      {"Random Server (Extra)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    closedCount = 0;
    // Each case gets a fresh form, because a closed form has no lists left to tick with.
    auto f = makeForm(x11);
    selectLocation(*f, c.location);
    Timer3Timer(*f);
    EXPECT_EQ(f->closed(), c.closes);
    EXPECT_EQ(closedCount, c.closes ? 1 : 0);
    // Guards the dereference below: a form that stayed open must still have its title list.
    ASSERT_TRUE(c.closes || f->window_titles);
    if (!c.closes) {
      // Listing happens on every tick; only the close depends on the location.
      EXPECT_GE(f->window_titles->Count(), 1U) << "the windows are listed wherever the location is";
    }
  }
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(PolicyMonitorTest, SelectingAPolicedLocationClosesAtTheNextTick) {
  XWindow window({"--title", "Seeding 4 files", "--class", "Transfer"});
  ASSERT_TRUE(window.ready());
  selectLocation("France - Paris");
  // Two ticks on an unpoliced location list the hit but leave the client open.
  Timer3Timer(*form);
  Timer3Timer(*form);
  ASSERT_FALSE(form->closed());
  // The location is read on each tick, so the change needs no restart and takes effect at the very
  // next tick.
  selectLocation("United Kingdom - London");
  Timer3Timer(*form);
  EXPECT_TRUE(form->closed());
}

TEST_F(PolicyMonitorTest, TicksWithNothingChangedKeepTheEntriesAndARetitleIsSeenAtTheNextTick) {
  test::OwnWindows own;
  ASSERT_TRUE(own.ok());
  const xcb_window_t w = keptEditor(own, "notes");
  selectLocation("Germany - Nuremberg");
  Timer3Timer(*form);
  ASSERT_TRUE(listed("notes KeptEditor"));
  const std::vector<std::string> first = form->window_titles->lines();
  const auto roundTrips = x11.stats().roundTrips;
  for (int i = 0; i < 10; ++i) Timer3Timer(*form);
  EXPECT_EQ(form->window_titles->lines(), first);
  // Ten ticks with nothing changed ask the server nothing: the enumerator answers from its kept
  // list.
  EXPECT_EQ(x11.stats().roundTrips, roundTrips);
  EXPECT_FALSE(form->closed());

  // The retitled window gains a peer-to-peer word, and the first tick after the change closes the
  // client.
  own.setNetName(w, "notes, then Seeding");
  own.sync();
  Timer3Timer(*form);
  EXPECT_TRUE(form->closed());
}

// With nothing new to find, Timer3 stops waking the client and stays enabled; a title changed
// by another client, or another location chosen, wakes it, and the next tick sees the change.
TEST_F(PolicyMonitorTest, AnIdleMonitorRestsUntilAWindowOrTheLocationChanges) {
  test::OwnWindows own;
  ASSERT_TRUE(own.ok());
  const xcb_window_t w = keptEditor(own, "notes");
  int ticks = 0;
  // Counts real ticks so the test can prove the timer stops firing while it rests.
  form->Timer3.OnTimer = [this, &ticks] {
    ++ticks;
    Timer3Timer(*form);
  };
  // Waits for both rest and the expected entry, because a rest reached before the last change
  // could still show the old listing.
  const auto restsListing = [this](const std::string& entry) {
    return loop.runUntil([&] { return form->Timer3.resting() && listed(entry); }, std::chrono::seconds(5));
  };

  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"another location chosen", [this] { selectLocation("France - Paris"); }},
      {"a title changed", [&] {
         own.setNetName(w, "notes 2");
         own.sync();
       }},
  };
  selectLocation("Germany - Nuremberg");
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Resting means the last tick found nothing changed.
    ASSERT_TRUE(loop.runUntil([this] { return form->Timer3.resting(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(form->Timer3.Enabled());
    const int restedAt = ticks;
    // 150 ms of running the loop must bring no tick, or the rest would only be a slowdown.
    loop.runFor(std::chrono::milliseconds(150));
    EXPECT_EQ(ticks, restedAt) << "no tick while at rest";
    step.change();
    // Any tick is enough here; its content is checked after the loop by restsListing.
    EXPECT_TRUE(loop.runUntil([&] { return ticks > restedAt; }, std::chrono::seconds(5)));
  }
  // The title step ran last, so its new entry must be listed once the timer rests again.
  EXPECT_TRUE(restsListing("notes 2 KeptEditor"));

  // Resting with a peer-to-peer title in view and an unpoliced location: choosing a policed one
  // closes the client at the next tick.
  own.setNetName(w, "Seeding 3 files");
  own.sync();
  ASSERT_TRUE(restsListing("Seeding 3 files KeptEditor"));
  ASSERT_FALSE(form->closed());
  // Only the location changes here; the peer-to-peer title has been in view since the previous
  // rest.
  selectLocation("United Kingdom - London");
  EXPECT_TRUE(loop.runUntil([this] { return form->closed(); }, std::chrono::seconds(5)));

  // Resting with a policed location: a title that turns into a peer-to-peer one closes it.
  auto second = makeForm(x11);
  selectLocation(*second, "Canada - Ontario");
  own.setNetName(w, "notes");
  own.sync();
  // Captures second by reference so the callback follows the unique_ptr it was given.
  second->Timer3.OnTimer = [&second] { Timer3Timer(*second); };
  ASSERT_TRUE(loop.runUntil([&] { return second->Timer3.resting(); }, std::chrono::seconds(5)));
  own.setNetName(w, "torrenting");
  own.sync();
  EXPECT_TRUE(loop.runUntil([&] { return second->closed(); }, std::chrono::seconds(5)));
}

TEST_F(PolicyMonitorTest, WhatCountsAsAHit) {
  // With 249 characters before it, "torrent" spans characters 250 to 256 and runs past the cut at
  // 254.
  const std::string x249(249, 'x');
  // Ten two-byte letters and 237 x: "seed" starts at character 248 but at byte 258.
  std::string accented;
  // Each two-byte é is one character: 10 + 237 = 247 characters, yet 257 bytes, come before
  // "seed". A cut counted in bytes would drop the word, while a cut counted in characters keeps
  // it.
  for (int i = 0; i < 10; ++i) accented += "\xc3\xa9";
  accented += std::string(237, 'x') + "seed";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool closes;
  };
  const Case cases[] = {
      {"class name holds seeding", {"--title", "Downloads", "--class", "seedingclient"}, true},
      {"mixed case inside a longer word", {"--title", "MySeEdBox 2.0", "--class", "Box"}, true},
      {"upper case class", {"--title", "Peers", "--class", "LEECHING"}, true},
      {"legacy WM_NAME only", {"--wm-name", "Leeching from 3 peers", "--class", "Box"}, true},
      {"window that is not mapped", {"--title", "torrent", "--class", "Box", "--unmapped"}, true},
      {"client inside a frame", {"--title", "Torrent", "--class", "Box", "--framed"}, true},
      {"word split across text and class", {"--title", "Tor", "--class", "rent"}, false},
      {"word split across text and class 2", {"--title", "See", "--class", "ding"}, false},
      {"no word", {"--title", "Terminal", "--class", "XTerm"}, false},
      {"near words", {"--title", "Tor rent see d leech", "--class", "Sed"}, false},
      {"word fully inside the first 254 characters",
       {"--title", std::string(247, 'x') + "torrent", "--class", "Box"},
       true},
      {"word ending at character 255 is cut", {"--title", std::string(251, 'x') + "seed", "--class", "Box"}, false},
      {"word starting at character 250 is cut", {"--title", x249 + "torrent", "--class", "Box"}, false},
      {"multi-byte letters count as one character each",
       {"--title", accented, "--class", "Box"},
       true},
  };
  // In the split-word cases, the blank between text and class keeps the pieces from joining into a
  // word.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    closedCount = 0;
    XWindow window(c.args);
    ASSERT_TRUE(window.ready());
    // The form is made after the window is ready, so its first tick sees the window.
    auto f = makeForm(x11);
    selectLocation(*f, "Germany - Nuremberg");
    Timer3Timer(*f);
    EXPECT_EQ(f->closed(), c.closes);
  }
}

TEST_F(PolicyMonitorTest, EntriesAreTextBlankClassEachCutTo254Characters) {
  XWindow plain({"--title", "Editor - notes.txt", "--class", "Gedit"});
  // With no title, the entry is a blank followed by the class.
  XWindow untitled({"--class", "Untitled"});
  XWindow longTitle({"--title", std::string(300, 'T'), "--class", std::string(300, 'C')});
  ASSERT_TRUE(plain.ready() && untitled.ready() && longTitle.ready());
  selectLocation("France - Paris");
  Timer3Timer(*form);
  EXPECT_TRUE(listed("Editor - notes.txt Gedit"));
  EXPECT_TRUE(listed(" Untitled"));
  // Text and class are each cut on their own: 300 T become 254 T, and 300 C become 254 C.
  EXPECT_TRUE(listed(std::string(254, 'T') + " " + std::string(254, 'C')));
  EXPECT_FALSE(listed("editor - notes.txt gedit")) << "the list keeps the original letters";

  // The next tick lists the windows afresh.
  const std::size_t count = form->window_titles->Count();
  // The count stays the same because the list is rebuilt, not appended to.
  Timer3Timer(*form);
  EXPECT_EQ(form->window_titles->Count(), count);
}

TEST_F(PolicyMonitorTest, AHitWhileOfflineRenewsTheAddressesOnce) {
  XWindow window({"--title", "Torrent", "--class", "Transfer"});
  ASSERT_TRUE(window.ready());
  selectLocation("Canada - Ontario");
  // Setting this status is what allows the renewal; any other status leaves shell.requests empty
  // on a hit.
  form->setStatus("No internet connection", clRed);
  Timer3Timer(*form);
  ASSERT_TRUE(form->closed());
  // Exactly one request is made, although the tick closes the client in the same step.
  ASSERT_EQ(shell.requests.size(), 1U);
  EXPECT_EQ(shell.requests[0], renewCommand());
}

// The scan stops at the first hit: later entries and words are not looked at after the close.
TEST_F(PolicyMonitorTest, AHitEndsTheScan) {
  form = makeForm(fixed);
  // All 50 windows hit, in both text and class, so any work past the first hit would show up in
  // the counters.
  for (int i = 0; i < 50; ++i) fixed.windows.push_back({"torrent " + std::to_string(i), "seeding"});
  selectLocation("Random Server (Extra)");
  Timer3Timer(*form);
  // The 50 windows come back from a single enumerate call; the close ends the scan there.
  EXPECT_EQ(fixed.calls, 1);
  EXPECT_EQ(closedCount, 1);
  Timer3Timer(*form);
  EXPECT_EQ(fixed.calls, 1) << "a closed window enumerates nothing";
}

TEST_F(PolicyMonitorTest, ListsFreedWithoutACloseAreLeftAlone) {
  form = makeForm(fixed);
  fixed.windows.push_back({"torrent", "x"});
  selectLocation("Germany - Nuremberg");
  // Frees only the title list, leaving the form open, to show a tick cannot rebuild it.
  form->window_titles.reset();
  Timer3Timer(*form);
  // With the list gone, the tick returns before enumerating and does not close the client.
  EXPECT_EQ(fixed.calls, 0);
  EXPECT_FALSE(form->closed());
}

TEST(PolicedLocation, SubstringTestsAreCaseSensitive) {
  struct Case {
    const char* location;
    bool policed;
  };
  // Matching is by substring and case-sensitive: "Indiana" holds "India", "INDIA" does not, and
  // "Random Server" lacks "(Extra)".
  const Case cases[] = {
      {"Germany", true},          {"My Germany Server", true}, {"germany - nuremberg", false},
      {"INDIA", false},           {"Indiana", true},           {"Netflix & Hulu USA", true},
      {"Random Server", false},   {"Random Server (Extra)", true},
      {"France - Paris", false},  {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(isPolicedLocation(c.location), c.policed);
  }
}

}  // namespace
}  // namespace velmora
