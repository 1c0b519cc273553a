#include "platform/X11Windows.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

// Property lengths asked for, in 32-bit units: a title's first 254 characters fit in 1024 bytes
// even at four bytes per character; the class comes after the instance name in WM_CLASS.
constexpr std::uint32_t kNameUnits = 256;
constexpr std::uint32_t kClassUnits = 1024;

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

// The requests for the windows of one list, in list order.
struct Requests {
  std::vector<xcb_get_property_cookie_t> netName;
  std::vector<xcb_get_property_cookie_t> name;
  std::vector<xcb_get_property_cookie_t> cls;
  std::vector<xcb_query_tree_cookie_t> tree;

  void clear() {
    netName.clear();
    name.clear();
    cls.clear();
    tree.clear();
  }
};

}  // namespace

// A tick asks the server for the windows' properties in the same batch as for the window list,
// guessing the windows from the previous tick; the guess is checked against the fresh list and
// replaced by a second round of requests where it was wrong. Every value read is fresh.
struct X11WindowEnumerator::Impl {
  std::optional<std::string> display;
  std::chrono::milliseconds retryInterval;
  std::chrono::steady_clock::time_point nextAttempt{};
  xcb_connection_t* conn = nullptr;
  std::vector<xcb_window_t> roots;
  xcb_atom_t netWmName = XCB_ATOM_NONE;

  // What the previous tick found: the root children, those without a modern title, the frames
  // among them and the client windows inside the frames.
  struct Plan {
    std::vector<xcb_window_t> level, legacy, frames, clients;
  };
  Plan plan;
  Plan now;

  // Reused between ticks so that a tick allocates little.
  std::vector<xcb_query_tree_cookie_t> rootTrees;
  Requests levelGuess, legacyGuess, framesGuess, clientsGuess, fresh;
  std::vector<TopLevelWindow> found;
  std::size_t listed = 0;
  std::string raw;

  ~Impl() { disconnect(); }

  void disconnect() {
    if (conn != nullptr) xcb_disconnect(conn);
    conn = nullptr;
    roots.clear();
    plan = Plan{};
  }

  bool ensureConnected() {
    if (conn != nullptr) {
      if (xcb_connection_has_error(conn) == 0) return true;
      disconnect();
    }
    const auto t = std::chrono::steady_clock::now();
    if (t < nextAttempt) return false;
    nextAttempt = t + retryInterval;
    if (!display && std::getenv("DISPLAY") == nullptr) return false;
    conn = xcb_connect(display ? display->c_str() : nullptr, nullptr);
    if (xcb_connection_has_error(conn) != 0) {
      disconnect();
      return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(conn);
    for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it)) roots.push_back(it.data->root);
    const std::string_view name = "_NET_WM_NAME";
    xcb_generic_error_t* error = nullptr;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.data()), &error);
    std::free(error);
    if (reply != nullptr) netWmName = reply->atom;
    std::free(reply);
    if (xcb_connection_has_error(conn) != 0) {
      disconnect();
      return false;
    }
    return true;
  }

  xcb_get_property_cookie_t getText(xcb_window_t w, xcb_atom_t property, std::uint32_t units) {
    return xcb_get_property(conn, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units);
  }

  void askModern(const std::vector<xcb_window_t>& windows, Requests& r) {
    for (xcb_window_t w : windows) {
      r.netName.push_back(getText(w, netWmName, kNameUnits));
      r.cls.push_back(getText(w, XCB_ATOM_WM_CLASS, kClassUnits));
    }
  }
  void askLegacy(const std::vector<xcb_window_t>& windows, Requests& r) {
    for (xcb_window_t w : windows) r.name.push_back(getText(w, XCB_ATOM_WM_NAME, kNameUnits));
  }
  void askChildren(const std::vector<xcb_window_t>& windows, Requests& r) {
    for (xcb_window_t w : windows) r.tree.push_back(xcb_query_tree(conn, w));
  }
  void askAll(const std::vector<xcb_window_t>& windows, Requests& r) {
    askModern(windows, r);
    askLegacy(windows, r);
  }

  void discard(Requests& r) {
    for (auto c : r.netName) xcb_discard_reply(conn, c.sequence);
    for (auto c : r.name) xcb_discard_reply(conn, c.sequence);
    for (auto c : r.cls) xcb_discard_reply(conn, c.sequence);
    for (auto c : r.tree) xcb_discard_reply(conn, c.sequence);
    r.clear();
  }

  // Reads one text property into out (UTF-8); false when the window has no such property or it
  // cannot be read (the window is gone).
  bool readText(xcb_get_property_cookie_t cookie, std::string& out) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(conn, cookie, &error);
    std::free(error);
    out.clear();
    if (reply == nullptr) return false;
    const bool present = reply->type != XCB_ATOM_NONE;
    if (present && reply->format == 8) {
      const std::string_view value(static_cast<const char*>(xcb_get_property_value(reply)),
                                   static_cast<std::size_t>(xcb_get_property_value_length(reply)));
      if (reply->type == XCB_ATOM_STRING)
        appendLatin1AsUtf8(out, value);
      else
        out.assign(value);
    }
    std::free(reply);
    return present;
  }

  // WM_CLASS holds the instance name and then the class name, each ended by a zero.
  void readClass(xcb_get_property_cookie_t cookie, std::string& out) {
    readText(cookie, raw);
    out.clear();
    std::string_view value(raw);
    const std::size_t end = value.find('\0');
    if (end == std::string_view::npos) return;
    value.remove_prefix(end + 1);
    out.assign(value.substr(0, value.find('\0')));
  }

  // Appends the children of a queried window, topmost first.
  void readChildren(xcb_query_tree_cookie_t cookie, std::vector<xcb_window_t>& out) {
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(conn, cookie, &error);
    std::free(error);
    if (reply == nullptr) return;
    const xcb_window_t* children = xcb_query_tree_children(reply);
    // The server lists children bottom to top; the desktop lists its windows from the top.
    for (int n = xcb_query_tree_children_length(reply); n > 0; --n) out.push_back(children[n - 1]);
    std::free(reply);
  }

  TopLevelWindow& slot(std::size_t i) {
    if (found.size() <= i) found.resize(i + 1);
    return found[i];
  }

  // Keeps the guessed requests when the guess was right; else drops them and asks afresh.
  Requests& confirm(bool guessRight, Requests& guess, const std::vector<xcb_window_t>& windows,
                    void (Impl::*ask)(const std::vector<xcb_window_t>&, Requests&)) {
    if (guessRight) return guess;
    discard(guess);
    fresh.clear();
    (this->*ask)(windows, fresh);
    return fresh;
  }

  // Fills found[0, listed).
  void list() {
    listed = 0;
    levelGuess.clear();
    legacyGuess.clear();
    framesGuess.clear();
    clientsGuess.clear();
    rootTrees.clear();
    for (xcb_window_t root : roots) rootTrees.push_back(xcb_query_tree(conn, root));
    askModern(plan.level, levelGuess);
    askLegacy(plan.legacy, legacyGuess);
    askChildren(plan.frames, framesGuess);
    askAll(plan.clients, clientsGuess);

    // The children of the root windows.
    now.level.clear();
    for (auto cookie : rootTrees) readChildren(cookie, now.level);

    // Their modern title and class. Toolkits give every window of theirs a class, so a window
    // without one is taken for a window manager's frame and looked into.
    {
      Requests& r = confirm(now.level == plan.level, levelGuess, now.level, &Impl::askModern);
      now.legacy.clear();
      now.frames.clear();
      for (std::size_t i = 0; i < now.level.size(); ++i) {
        TopLevelWindow& w = slot(i);
        if (!readText(r.netName[i], w.text) || w.text.empty()) now.legacy.push_back(now.level[i]);
        readClass(r.cls[i], w.className);
        if (w.className.empty()) now.frames.push_back(now.level[i]);
      }
    }
    listed = now.level.size();

    // The legacy title where there is no modern one, and the children of the frames.
    {
      Requests& names = confirm(now.legacy == plan.legacy, legacyGuess, now.legacy, &Impl::askLegacy);
      const bool framesRight = now.frames == plan.frames;
      if (!framesRight) discard(framesGuess);
      Requests freshTrees;
      if (!framesRight) askChildren(now.frames, freshTrees);
      for (std::size_t i = 0, n = 0; i < now.level.size() && n < now.legacy.size(); ++i)
        if (now.level[i] == now.legacy[n]) readText(names.name[n++], found[i].text);
      now.clients.clear();
      for (auto cookie : (framesRight ? framesGuess : freshTrees).tree) readChildren(cookie, now.clients);
    }

    // The client windows inside the frames: those with a class or a title.
    {
      Requests& r = confirm(now.clients == plan.clients, clientsGuess, now.clients, &Impl::askAll);
      for (std::size_t i = 0; i < now.clients.size(); ++i) {
        TopLevelWindow& w = slot(listed);
        bool named = readText(r.netName[i], w.text) && !w.text.empty();
        if (named)
          xcb_discard_reply(conn, r.name[i].sequence);
        else
          named = readText(r.name[i], w.text);
        readClass(r.cls[i], w.className);
        if (named || !w.className.empty()) ++listed;
      }
    }
    std::swap(plan, now);
  }

  // Events nobody asked for (MappingNotify goes to every client) would pile up unread.
  void drainEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(conn)) std::free(event);
  }

  void enumerate(const std::function<bool(const TopLevelWindow&)>& visit) {
    if (!ensureConnected()) return;
    list();
    drainEvents();
    if (xcb_connection_has_error(conn) != 0) {
      disconnect();
      return;
    }
    for (std::size_t i = 0; i < listed; ++i)
      if (!visit(found[i])) break;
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

std::unique_ptr<WindowEnumerator> makePlatformWindowEnumerator() { return std::make_unique<X11WindowEnumerator>(); }

}  // namespace velmora
