#pragma once
// The usage policy monitor's lists, set up once when the window is created.

namespace velmora {

class TForm1;

// The peer-to-peer words, as one comma list.
inline constexpr const char* kPolicyWordsStrict = "torrent,torrenting,seed,seeding,leeching";

// Creates window_titles, policy_words_strict and policy_words_basic empty, then fills the strict
// list from its comma list, one entry per word. The basic list stays empty.
void setUpPolicyLists(TForm1& form);

}  // namespace velmora
