#include "platform/X11Windows.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

// Property lengths asked for, in 32-bit units: a title's first 254 characters fit in 1024 bytes
// even at four bytes per character; the class comes after the instance name in WM_CLASS.
constexpr std::uint32_t kNameUnits = 256;
constexpr std::uint32_t kClassUnits = 1024;

struct PropertyCookies {
  xcb_get_property_cookie_t netName;
  xcb_get_property_cookie_t name;
  xcb_get_property_cookie_t cls;
  xcb_get_property_cookie_t state;
};

void appendLatin1AsUtf8(std::string& out, std::string_view latin1) {
  for (char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6U)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3FU)));
    }
  }
}

}  // namespace

struct X11WindowEnumerator::Impl {
  std::optional<std::string> display;
  std::chrono::milliseconds retryInterval;
  std::chrono::steady_clock::time_point nextAttempt{};
  xcb_connection_t* conn = nullptr;
  std::vector<xcb_window_t> roots;
  xcb_atom_t netWmName = XCB_ATOM_NONE;
  xcb_atom_t utf8String = XCB_ATOM_NONE;
  xcb_atom_t wmState = XCB_ATOM_NONE;

  // Reused between ticks so that a tick allocates little.
  std::vector<xcb_query_tree_cookie_t> treeCookies;
  std::vector<xcb_window_t> level;
  std::vector<xcb_window_t> nextLevel;
  std::vector<PropertyCookies> propCookies;
  TopLevelWindow window;

  ~Impl() { disconnect(); }

  void disconnect() {
    if (conn != nullptr) xcb_disconnect(conn);
    conn = nullptr;
    roots.clear();
  }

  bool ensureConnected() {
    if (conn != nullptr) {
      if (xcb_connection_has_error(conn) == 0) return true;
      disconnect();
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < nextAttempt) return false;
    nextAttempt = now + retryInterval;
    if (!display && std::getenv("DISPLAY") == nullptr) return false;
    conn = xcb_connect(display ? display->c_str() : nullptr, nullptr);
    if (xcb_connection_has_error(conn) != 0) {
      disconnect();
      return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(conn);
    for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it)) roots.push_back(it.data->root);
    const auto intern = [this](std::string_view n) {
      return xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(n.size()), n.data());
    };
    const xcb_intern_atom_cookie_t c1 = intern("_NET_WM_NAME");
    const xcb_intern_atom_cookie_t c2 = intern("UTF8_STRING");
    const xcb_intern_atom_cookie_t c3 = intern("WM_STATE");
    netWmName = atomReply(c1);
    utf8String = atomReply(c2);
    wmState = atomReply(c3);
    if (xcb_connection_has_error(conn) != 0) {
      disconnect();
      return false;
    }
    return true;
  }

  xcb_atom_t atomReply(xcb_intern_atom_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn, cookie, &error);
    std::free(error);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply != nullptr) atom = reply->atom;
    std::free(reply);
    return atom;
  }

  // Sends the query of every window's children; the replies come in the same order.
  void sendTreeQueries(const std::vector<xcb_window_t>& windows) {
    treeCookies.clear();
    for (xcb_window_t w : windows) treeCookies.push_back(xcb_query_tree(conn, w));
  }

  // Appends the children of the i-th queried window, topmost first.
  void readChildren(std::size_t i, std::vector<xcb_window_t>& out) {
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(conn, treeCookies[i], &error);
    std::free(error);
    if (reply == nullptr) return;
    const xcb_window_t* children = xcb_query_tree_children(reply);
    // The server lists children bottom to top; the desktop lists its windows from the top.
    for (int n = xcb_query_tree_children_length(reply); n > 0; --n) out.push_back(children[n - 1]);
    std::free(reply);
  }

  void sendPropertyQueries(const std::vector<xcb_window_t>& windows) {
    propCookies.clear();
    for (xcb_window_t w : windows) {
      propCookies.push_back({
          xcb_get_property(conn, 0, w, netWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, kNameUnits),
          xcb_get_property(conn, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kNameUnits),
          xcb_get_property(conn, 0, w, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 0, kClassUnits),
          xcb_get_property(conn, 0, w, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
      });
    }
  }

  // Reads one property reply; false when the window has no such property or it cannot be read.
  bool readProperty(xcb_get_property_cookie_t cookie, std::string& out, bool& latin1) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(conn, cookie, &error);
    std::free(error);
    if (reply == nullptr) return false;
    const bool present = reply->type != XCB_ATOM_NONE;
    if (present && reply->format == 8) {
      out.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                 static_cast<std::size_t>(xcb_get_property_value_length(reply)));
      latin1 = reply->type == XCB_ATOM_STRING;
    }
    std::free(reply);
    return present;
  }

  std::string raw;

  // Reads the i-th window's properties into `window`; returns whether it has WM_STATE.
  bool readWindow(std::size_t i, bool& named) {
    const PropertyCookies& c = propCookies[i];
    window.text.clear();
    window.className.clear();
    named = false;

    bool latin1 = false;
    raw.clear();
    const bool hasNetName = readProperty(c.netName, raw, latin1);
    if (hasNetName && !raw.empty()) {
      named = true;
      if (latin1)
        appendLatin1AsUtf8(window.text, raw);
      else
        window.text = raw;
      xcb_discard_reply(conn, c.name.sequence);
    } else {
      raw.clear();
      latin1 = false;
      if (readProperty(c.name, raw, latin1)) named = true;
      if (latin1)
        appendLatin1AsUtf8(window.text, raw);
      else
        window.text = raw;
    }

    raw.clear();
    latin1 = false;
    readProperty(c.cls, raw, latin1);
    // WM_CLASS holds the instance name and then the class name, each ended by a zero.
    const std::size_t end = raw.find('\0');
    if (end != std::string::npos) {
      std::string_view cls(raw);
      cls.remove_prefix(end + 1);
      cls = cls.substr(0, cls.find('\0'));
      appendLatin1AsUtf8(window.className, cls);
    }

    bool ignored = false;
    std::string none;
    return readProperty(c.state, none, ignored);
  }

  void discardPropertyReplies(std::size_t from) {
    for (std::size_t i = from; i < propCookies.size(); ++i) {
      xcb_discard_reply(conn, propCookies[i].netName.sequence);
      xcb_discard_reply(conn, propCookies[i].name.sequence);
      xcb_discard_reply(conn, propCookies[i].cls.sequence);
      xcb_discard_reply(conn, propCookies[i].state.sequence);
    }
  }

  void discardTreeReplies(std::size_t from) {
    for (std::size_t i = from; i < treeCookies.size(); ++i) xcb_discard_reply(conn, treeCookies[i].sequence);
  }

  // Events nobody asked for (MappingNotify goes to every client) would pile up unread.
  void drainEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(conn)) std::free(event);
  }

  void enumerate(const std::function<bool(const TopLevelWindow&)>& visit) {
    if (!ensureConnected()) return;
    enumerateConnected(visit);
    drainEvents();
    if (xcb_connection_has_error(conn) != 0) disconnect();
  }

  void enumerateConnected(const std::function<bool(const TopLevelWindow&)>& visit) {
    // Level one: the children of the root windows.
    sendTreeQueries(roots);
    level.clear();
    for (std::size_t i = 0; i < roots.size(); ++i) readChildren(i, level);

    // Their properties and children in one go; frames are the ones without WM_STATE.
    sendPropertyQueries(level);
    sendTreeQueries(level);
    nextLevel.clear();
    for (std::size_t i = 0; i < level.size(); ++i) {
      bool named = false;
      const bool managed = readWindow(i, named);
      if (!visit(window)) {
        discardPropertyReplies(i + 1);
        discardTreeReplies(0);
        return;
      }
      if (managed)
        xcb_discard_reply(conn, treeCookies[i].sequence);
      else
        readChildren(i, nextLevel);
    }

    // Level two: the client windows inside frames.
    if (nextLevel.empty()) return;
    sendPropertyQueries(nextLevel);
    for (std::size_t i = 0; i < nextLevel.size(); ++i) {
      bool named = false;
      const bool managed = readWindow(i, named);
      if (!managed && !named) continue;
      if (!visit(window)) {
        discardPropertyReplies(i + 1);
        return;
      }
    }
  }
};

X11WindowEnumerator::X11WindowEnumerator(std::optional<std::string> display, std::chrono::milliseconds retryInterval)
    : impl_(std::make_unique<Impl>()) {
  impl_->display = std::move(display);
  impl_->retryInterval = retryInterval;
}

X11WindowEnumerator::~X11WindowEnumerator() = default;

void X11WindowEnumerator::enumerate(const std::function<bool(const TopLevelWindow&)>& visit) {
  impl_->enumerate(visit);
}

bool X11WindowEnumerator::connected() const { return impl_->conn != nullptr; }

}  // namespace velmora
