/*
 * Gives the tests their own X connection. The mutators send requests without waiting for replies,
 * and sync makes one round trip so that all of them have taken effect. reference lists every child
 * of the root, topmost first. Children with no class name are treated as frames, and their own
 * children are listed after all root children, but only when they carry a name or a class. listAll
 * collects one enumeration from any WindowEnumerator in delivery order, for comparison with
 * reference.
 */
#pragma once
// A second X client of the test's own that makes, changes, restacks and reparents windows, and
// lists the top-level windows by plain queries (the listing rules of X11WindowEnumerator, asked
// afresh, one request at a time) as the reference a kept list must match.

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/WindowList.h"

namespace velmora::test {

class OwnWindows {
 public:
  // If the connection fails, root and both atoms stay 0 and ok() reports false.
  OwnWindows() : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_) == 0) {
      root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
      netWmName_ = intern("_NET_WM_NAME");
      utf8_ = intern("UTF8_STRING");
    }
  }
  ~OwnWindows() { xcb_disconnect(c_); }
  OwnWindows(const OwnWindows&) = delete;
  OwnWindows& operator=(const OwnWindows&) = delete;
  bool ok() const { return xcb_connection_has_error(c_) == 0; }
  xcb_window_t root() const { return root_; }

  xcb_window_t create(xcb_window_t parent = 0) {
    const xcb_window_t w = xcb_generate_id(c_);
    // A parent of 0 means the root. Every window is 10 by 10 at the origin, with no border.
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent != 0 ? parent : root_, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    return w;
  }
  void setNetName(xcb_window_t w, const std::string& text) { set(w, netWmName_, utf8_, text); }
  void setName(xcb_window_t w, const std::string& text) { set(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, text); }
  void setClass(xcb_window_t w, const std::string& cls) {
    set(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::string("inst\0", 5) + cls + std::string(1, '\0'));
  }
  void removeNetName(xcb_window_t w) { xcb_delete_property(c_, w, netWmName_); }
  void removeName(xcb_window_t w) { xcb_delete_property(c_, w, XCB_ATOM_WM_NAME); }
  void removeClass(xcb_window_t w) { xcb_delete_property(c_, w, XCB_ATOM_WM_CLASS); }
  void destroy(xcb_window_t w) { xcb_destroy_window(c_, w); }
  void map(xcb_window_t w) { xcb_map_window(c_, w); }
  void unmap(xcb_window_t w) { xcb_unmap_window(c_, w); }
  void raise(xcb_window_t w) { stack(w, XCB_STACK_MODE_ABOVE); }
  void lower(xcb_window_t w) { stack(w, XCB_STACK_MODE_BELOW); }
  // Puts w directly above sibling.
  void stackAbove(xcb_window_t w, xcb_window_t sibling) {
    // XCB takes values in the order of the mask bits, and the sibling bit comes before the
    // stack-mode bit.
    const std::uint32_t values[] = {sibling, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  }
  void move(xcb_window_t w, int x) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(x)};
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_X, values);
  }
  // Raises the lowest mapped child of parent (or lowers the highest).
  void circulate(xcb_window_t parent, bool raiseLowest) {
    xcb_circulate_window(c_, raiseLowest ? XCB_CIRCULATE_RAISE_LOWEST : XCB_CIRCULATE_LOWER_HIGHEST, parent);
  }
  void reparent(xcb_window_t w, xcb_window_t parent) { xcb_reparent_window(c_, w, parent != 0 ? parent : root_, 0, 0); }
  // Returns once the server has handled every request sent so far.
  void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  // Every top-level window as the enumerator lists it, asked afresh.
  std::vector<TopLevelWindow> reference() {
    std::vector<TopLevelWindow> out;
    std::vector<xcb_window_t> frames;
    // Root children are listed whatever their properties. Those without a class name are
    // remembered as frames.
    for (xcb_window_t w : children(root_)) {
      TopLevelWindow t;
      std::string net = text(w, netWmName_);
      // _NET_WM_NAME wins when it is non-empty. Otherwise WM_NAME is used.
      t.text = !net.empty() ? net : text(w, XCB_ATOM_WM_NAME);
      t.className = className(w);
      if (t.className.empty()) frames.push_back(w);
      out.push_back(t);
    }
    for (xcb_window_t f : frames) {
      for (xcb_window_t w : children(f)) {
        TopLevelWindow t;
        bool hasName = false;
        std::string net = text(w, netWmName_);
        // hasName is set only on the WM_NAME path. It is true when the property exists even if it
        // is empty, so such a child is still listed.
        t.text = !net.empty() ? net : text(w, XCB_ATOM_WM_NAME, &hasName);
        t.className = className(w);
        if (!net.empty() || hasName || !t.className.empty()) out.push_back(t);
      }
    }
    return out;
  }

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
  void stack(xcb_window_t w, std::uint32_t mode) { xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_STACK_MODE, &mode); }

  // Topmost first.
  std::vector<xcb_window_t> children(xcb_window_t w) {
    std::vector<xcb_window_t> out;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
    if (r == nullptr) return out;
    const xcb_window_t* list = xcb_query_tree_children(r);
    // The server lists children bottom to top, so reading the array backwards gives topmost first.
    for (int n = xcb_query_tree_children_length(r); n > 0; --n) out.push_back(list[n - 1]);
    std::free(r);
    return out;
  }
  // The property as UTF-8 (STRING is Latin-1), up to the enumerator's lengths.
  std::string text(xcb_window_t w, xcb_atom_t property, bool* present = nullptr, std::uint32_t units = 256) {
    std::string out;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units), nullptr);
    if (r == nullptr) return out;
    // present reports whether the property exists at all, even when its value is empty.
    if (present != nullptr) *present = r->type != XCB_ATOM_NONE;
    if (r->type != XCB_ATOM_NONE && r->format == 8) {
      const char* v = static_cast<const char*>(xcb_get_property_value(r));
      for (int i = 0; i < xcb_get_property_value_length(r); ++i) {
        const auto ch = static_cast<unsigned char>(v[i]);
        // A Latin-1 byte of 0x80 or above becomes two UTF-8 bytes. For example, 0xE9 becomes 0xC3
        // 0xA9.
        if (r->type == XCB_ATOM_STRING && ch >= 0x80) {
          out.push_back(static_cast<char>(0xC0 | (ch >> 6U)));
          out.push_back(static_cast<char>(0x80 | (ch & 0x3FU)));
        } else {
          out.push_back(static_cast<char>(ch));
        }
      }
    }
    std::free(r);
    return out;
  }
  std::string className(xcb_window_t w) {
    const std::string v = text(w, XCB_ATOM_WM_CLASS, nullptr, 1024);
    // The class is the second NUL-terminated field. For example, "inst\0Foo\0" gives "Foo". A
    // value with no NUL gives an empty class.
    const std::size_t end = v.find('\0');
    if (end == std::string::npos) return "";
    const std::string rest = v.substr(end + 1);
    return rest.substr(0, rest.find('\0'));
  }

  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
  xcb_atom_t netWmName_ = 0;
  xcb_atom_t utf8_ = 0;
};

// Everything one enumeration delivers, in its order.
inline std::vector<TopLevelWindow> listAll(WindowEnumerator& e) {
  std::vector<TopLevelWindow> out;
  // The callback appends each window it is given and returns true every time.
  e.enumerate([&out](const TopLevelWindow& w) {
    out.push_back(w);
    return true;
  });
  return out;
}

}  // namespace velmora::test
