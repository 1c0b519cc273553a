// The enumerator reuses the previous tick's window list to ask early; these tests change the
// windows' properties between calls on a window list that stays the same.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/X11Windows.h"

namespace velmora {
namespace {

class OwnWindows {
 public:
  OwnWindows() : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_) == 0) {
      root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
      netWmName_ = intern("_NET_WM_NAME");
      utf8_ = intern("UTF8_STRING");
    }
  }
  ~OwnWindows() { xcb_disconnect(c_); }
  bool ok() const { return xcb_connection_has_error(c_) == 0; }

  xcb_window_t create(xcb_window_t parent = 0) {
    const xcb_window_t w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent != 0 ? parent : root_, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    return w;
  }
  void setNetName(xcb_window_t w, const std::string& text) { set(w, netWmName_, utf8_, text); }
  void setName(xcb_window_t w, const std::string& text) { set(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, text); }
  void setClass(xcb_window_t w, const std::string& cls) {
    set(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::string("inst\0", 5) + cls + std::string(1, '\0'));
  }
  void removeNetName(xcb_window_t w) { remove(w, netWmName_); }
  void removeName(xcb_window_t w) { remove(w, XCB_ATOM_WM_NAME); }
  void removeClass(xcb_window_t w) { remove(w, XCB_ATOM_WM_CLASS); }
  void destroy(xcb_window_t w) { xcb_destroy_window(c_, w); }
  // Returns once the server has handled every request sent so far.
  void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

 private:
  xcb_atom_t intern(const std::string& name) {
    auto* r = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t a = r->atom;
    std::free(r);
    return a;
  }
  void set(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& value) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<std::uint32_t>(value.size()),
                        value.data());
  }
  void remove(xcb_window_t w, xcb_atom_t property) { xcb_delete_property(c_, w, property); }

  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
  xcb_atom_t netWmName_ = 0;
  xcb_atom_t utf8_ = 0;
};

std::vector<std::string> entries(WindowEnumerator& e) {
  std::vector<std::string> out;
  e.enumerate([&out](const TopLevelWindow& w) {
    if (w.className.starts_with("Fresh") || w.text.starts_with("fresh")) out.push_back(w.text + "|" + w.className);
    return true;
  });
  return out;
}

TEST(X11WindowEnumerator, ReadsFreshValuesAtEveryCall) {
  OwnWindows own;
  ASSERT_TRUE(own.ok());
  X11WindowEnumerator enumerator;
  const xcb_window_t w = own.create();
  own.setClass(w, "Fresh");
  own.setNetName(w, "fresh one");
  own.setName(w, "fresh legacy one");
  own.sync();
  using V = std::vector<std::string>;
  EXPECT_EQ(entries(enumerator), (V{"fresh one|Fresh"}));
  EXPECT_EQ(entries(enumerator), (V{"fresh one|Fresh"}));

  own.setNetName(w, "fresh two");
  own.sync();
  EXPECT_EQ(entries(enumerator), (V{"fresh two|Fresh"}));

  own.removeNetName(w);
  own.sync();
  EXPECT_EQ(entries(enumerator), (V{"fresh legacy one|Fresh"}));

  own.setName(w, "fresh legacy two");
  own.sync();
  EXPECT_EQ(entries(enumerator), (V{"fresh legacy two|Fresh"}));

  own.removeName(w);
  own.setNetName(w, "fresh three");
  own.setClass(w, "Fresher");
  own.sync();
  EXPECT_EQ(entries(enumerator), (V{"fresh three|Fresher"}));

  // Without a class the window counts as a frame, and its named children are listed too.
  const xcb_window_t inner = own.create(w);
  own.setClass(inner, "FreshInner");
  own.setNetName(inner, "fresh inner");
  own.removeClass(w);
  own.sync();
  EXPECT_EQ(entries(enumerator), (V{"fresh three|", "fresh inner|FreshInner"}));
  EXPECT_EQ(entries(enumerator), (V{"fresh three|", "fresh inner|FreshInner"}));

  own.setNetName(inner, "fresh inner two");
  own.sync();
  EXPECT_EQ(entries(enumerator), (V{"fresh three|", "fresh inner two|FreshInner"}));

  own.destroy(inner);
  own.sync();
  EXPECT_EQ(entries(enumerator), (V{"fresh three|"}));

  own.destroy(w);
  own.sync();
  EXPECT_TRUE(entries(enumerator).empty());
}

}  // namespace
}  // namespace velmora
