/*
 * Creates the monitor's three lists empty and splits the strict comma list into entries, one per
 * word. Every piece is added, even an empty one, so a trailing comma would add an empty final
 * entry.
 */
#include "app/PolicyLists.h"

#include <memory>
#include <string_view>

#include "app/TForm1.h"

namespace velmora {

namespace {

void fillFromCommaList(TStringList& list, std::string_view commaList) {
  for (;;) {
    const auto comma = commaList.find(',');
    list.Add(std::string(commaList.substr(0, comma)));
    if (comma == std::string_view::npos) return;
    commaList.remove_prefix(comma + 1);
  }
}

}  // namespace

void setUpPolicyLists(TForm1& form) {
  form.window_titles = std::make_unique<TStringList>();
  form.policy_words_strict = std::make_unique<TStringList>();
  form.policy_words_basic = std::make_unique<TStringList>();
  fillFromCommaList(*form.policy_words_strict, kPolicyWordsStrict);
}

}  // namespace velmora
