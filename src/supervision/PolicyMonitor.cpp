#include "supervision/PolicyMonitor.h"

#include <string>
#include <string_view>

#include "app/TForm1.h"
#include "base/Ascii.h"
#include "session/ServerCatalogue.h"

namespace velmora {
namespace {

// The window's text and class name are each read into a buffer of 255 characters.
constexpr std::size_t kMaxPartCharacters = 254;

// Titles arrive as UTF-8, so a character is one code point: a multi-byte letter counts once.
std::string_view firstCharacters(std::string_view text, std::size_t count) {
  if (text.size() <= count) return text;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0U) == 0x80U) continue;
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

// A tick that found nothing changed is followed by ticks that find the same, until the windows
// or the window's controls (the location among them) change: Timer3 rests until then, where the
// window list can tell when its windows change and the loop can watch for that. A change of a
// control wakes it (TForm1::controlChanged), and so does input on the window list's descriptor.
void restUntilSomethingChanges(TForm1& form) {
  TForm1::PolicyScanMemo& memo = form.policy_scan;
  const int descriptor = form.services.windows.changeDescriptor();
  if (descriptor < 0) return;
  if (!memo.windowsWatch || memo.watchedDescriptor != descriptor) {
    memo.windowsWatch.reset();
    memo.windowsWatch = form.services.ui.watchInput(descriptor, [&form] { form.Timer3.wake(); });
    memo.watchedDescriptor = descriptor;
    if (!memo.windowsWatch) return;
  }
  memo.windowsWatch->arm();
  form.Timer3.rest();
}

}  // namespace

void Timer3Timer(TForm1& form) {
  form.services.ui.assertUiThread();
  TForm1::PolicyScanMemo& memo = form.policy_scan;
  // Whatever brought this tick, the watch is taken back before the window list is asked, which
  // may read its descriptor or close it.
  if (memo.windowsWatch) memo.windowsWatch->disarm();
  if (form.closed() || !form.window_titles || !form.policy_words_strict) return;
  TStringList& titles = *form.window_titles;
  const TStringList& words = *form.policy_words_strict;

  // When neither the windows nor the list have changed since the last tick filled it, the list
  // already holds what a refill would put back, and is left as it is.
  std::uint64_t seen = memo.titles == &titles && memo.titleCount == titles.Count() ? memo.windowsSeen : 0;
  bool cleared = false;
  const bool listed = form.services.windows.enumerateIfChanged(seen, [&titles, &cleared](const TopLevelWindow& window) {
    if (!cleared) {
      if (!titles.empty()) titles.Clear();
      cleared = true;
    }
    const std::string_view text = firstCharacters(window.text, kMaxPartCharacters);
    const std::string_view className = firstCharacters(window.className, kMaxPartCharacters);
    std::string entry;
    entry.reserve(text.size() + 1 + className.size());
    entry.append(text).append(1, ' ').append(className);
    titles.Add(std::move(entry));
    return true;
  });
  if (listed && !cleared && !titles.empty()) titles.Clear();
  memo.windowsSeen = seen;
  memo.titles = &titles;
  memo.titleCount = titles.Count();

  // The same entries tested against the same location and words give the same answer: no hit.
  std::string location = form.host.Text();
  if (!listed && memo.tested && memo.location == location && memo.words == &words && memo.wordCount == words.Count()) {
    restUntilSomethingChanges(form);
    return;
  }
  memo.tested = false;

  // A hit needs both a word and a policed location, so the location is looked at once per tick.
  if (isPolicedLocation(location)) {
    thread_local std::string lowered;
    for (const std::string& entry : titles.lines()) {
      asciiLowerInto(lowered, entry);
      for (const std::string& word : words.lines()) {
        if (lowered.find(word) != std::string::npos) {
          // The close frees the lists this loop walks, so the scan ends here.
          form.Close();
          return;
        }
      }
    }
  }
  memo.tested = true;
  memo.location = std::move(location);
  memo.words = &words;
  memo.wordCount = words.Count();
}

void Timer2Timer(TForm1& form) { form.services.ui.assertUiThread(); }

}  // namespace velmora
