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

}  // namespace

void Timer3Timer(TForm1& form) {
  form.services.ui.assertUiThread();
  if (form.closed() || !form.window_titles || !form.policy_words_strict) return;
  TStringList& titles = *form.window_titles;
  const TStringList& words = *form.policy_words_strict;

  // When neither the windows nor the list have changed since the last tick filled it, the list
  // already holds what a refill would put back, and is left as it is.
  TForm1::PolicyScanMemo& memo = form.policy_scan;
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
  if (!listed && memo.tested && memo.location == location && memo.words == &words && memo.wordCount == words.Count())
    return;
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
