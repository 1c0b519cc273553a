#include "platform/X11Windows.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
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

// Takes a text property's reply (null when it could not be read) into out as UTF-8 and frees it.
// False when the window has no such property or it could not be read.
bool takeTextProperty(xcb_get_property_reply_t* reply, std::string& out) {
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
    cacheValid = false;
    cache.clear();
    version = 0;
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
    return takeTextProperty(reply, out);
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
    ++stats.roundTrips;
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
    ++stats.roundTrips;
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
    ++stats.roundTrips;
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

  // ---- The window list kept from the server's events ----
  //
  // The cache holds, per root, its children topmost first, their titles and classes, and for
  // every frame (a child without a class) the frame's children. The server tells us every change:
  // the roots' and frames' structure changes (created, destroyed, reparented, restacked) and the
  // listed windows' property changes. A tick reads what has arrived without waiting, asks only
  // for the properties that changed, and lists the cache. Anything the cache cannot account for
  // (an X error it did not cause by racing a destroyed window, a restack relative to a window it
  // does not know) makes it untrusted: that tick lists with the queries above and the next one
  // builds the cache afresh.

  enum : std::uint8_t { kNetDirty = 1, kNameDirty = 2, kClassDirty = 4, kAllDirty = 7 };

  struct Entry {
    xcb_window_t id = XCB_WINDOW_NONE;
    std::string netName, name, cls;
    bool hasName = false;
    std::uint8_t dirty = kAllDirty;
    bool known = false;     // its properties have been read
    bool selected = false;  // it tells us of its property changes
    // A frame's children are tracked from the sequence number of the request that listed them.
    bool watching = false;
    std::uint32_t syncedAt = 0;
    std::vector<Entry> children;  // topmost first, while watching
    TopLevelWindow shown;         // what a listing shows of it

    explicit Entry(xcb_window_t w) : id(w) {}
    bool frame() const { return cls.empty(); }
    bool named() const { return !netName.empty() || hasName; }
    const std::string& text() const { return !netName.empty() ? netName : name; }
  };

  struct Root {
    xcb_window_t id;
    std::uint32_t syncedAt = 0;
    std::vector<Entry> level;  // topmost first
  };

  struct Location {
    std::vector<Entry>* list = nullptr;
    std::size_t index = 0;
    explicit operator bool() const { return list != nullptr; }
    Entry& entry() const { return (*list)[index]; }
  };

  bool cacheValid = false;
  bool untrusted = false;
  // Names the kept list's current state for enumerateIfChanged: 0 after any change, a number
  // never used before once listed.
  std::uint64_t version = 0;
  bool toAsk = false;  // some window's properties or children are to be asked for
  // The last call found nothing changed, sent no request and left no event unread: whatever
  // changes next arrives on the connection as new input.
  bool quiet = false;
  std::vector<Root> cache;
  // Windows that left the cache after we had asked about them, with the last request sent before:
  // an error about one of them for a request up to that one is the echo of a request sent before
  // we learnt of its going, not a sign of a wrong cache. Kept until an event shows those requests
  // have all been answered.
  struct Forgotten {
    xcb_window_t window;
    std::uint32_t lastRequest;
  };
  std::vector<Forgotten> forgotten;
  std::uint32_t lastSent = 0;     // sequence number of our latest request
  std::uint32_t lastApplied = 0;  // sequence number carried by the latest event applied
  std::vector<xcb_window_t> failed;
  X11WindowEnumerator::Stats stats;

  // Requests of one refresh round, reused.
  struct PropertyAsk {
    Entry* entry;
    std::uint8_t which;
    xcb_get_property_cookie_t cookie;
  };
  std::vector<PropertyAsk> propertyAsks;
  struct TreeAsk {
    Entry* frame;
    xcb_query_tree_cookie_t cookie;
  };
  std::vector<TreeAsk> treeAsks;
  std::vector<xcb_window_t> childIds;

  static bool before(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

  void selectEvents(xcb_window_t w, std::uint32_t mask) {
    lastSent = xcb_change_window_attributes(conn, w, XCB_CW_EVENT_MASK, &mask).sequence;
  }

  void forget(xcb_window_t w) {
    // Bounded, should events stop coming; a lost echo costs one call of full queries.
    if (forgotten.size() >= 4096) forgotten.erase(forgotten.begin(), forgotten.begin() + 2048);
    forgotten.push_back({w, lastSent});
  }
  void pruneForgotten() {
    // An event carries the number of the last request the server had handled when it was made, so
    // the errors of every request up to that one came before it.
    std::erase_if(forgotten, [this](const Forgotten& f) { return !before(lastApplied, f.lastRequest); });
  }
  bool isEcho(const xcb_generic_error_t& error) const {
    if (error.error_code != XCB_WINDOW) return false;
    return std::any_of(forgotten.begin(), forgotten.end(), [&error](const Forgotten& f) {
      return f.window == error.resource_id && !before(f.lastRequest, error.full_sequence);
    });
  }

  Location locate(xcb_window_t w) {
    for (Root& root : cache) {
      for (std::size_t i = 0; i < root.level.size(); ++i) {
        Entry& e = root.level[i];
        if (e.id == w) return {&root.level, i};
        for (std::size_t k = 0; k < e.children.size(); ++k)
          if (e.children[k].id == w) return {&e.children, k};
      }
    }
    return {};
  }

  // The list whose order the events of `parent` describe, and from which sequence number on.
  std::vector<Entry>* containerOf(xcb_window_t parent, std::uint32_t& syncedAt) {
    for (Root& root : cache) {
      if (root.id == parent) {
        syncedAt = root.syncedAt;
        return &root.level;
      }
      for (Entry& e : root.level) {
        if (e.id == parent && e.watching) {
          syncedAt = e.syncedAt;
          return &e.children;
        }
      }
    }
    return nullptr;
  }
  bool isLevel(const std::vector<Entry>* list) const {
    for (const Root& root : cache)
      if (&root.level == list) return true;
    return false;
  }

  static std::optional<std::size_t> indexOf(const std::vector<Entry>& list, xcb_window_t w) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].id == w) return i;
    return std::nullopt;
  }

  // A new window in a list: on top of its siblings, as the server puts it.
  // Its events are selected when its properties are first asked for, so that a window that comes
  // and goes between two calls costs no request.
  void adopt(std::vector<Entry>& list, xcb_window_t w) {
    list.insert(list.begin(), Entry(w));
    toAsk = true;
  }

  void drop(Location at, bool stillExists) {
    Entry& e = at.entry();
    // A window that lives on elsewhere need not tell us about itself any more.
    if (stillExists && e.selected) selectEvents(e.id, 0);
    if (e.selected) forget(e.id);
    for (const Entry& child : e.children)
      if (child.selected) forget(child.id);
    at.list->erase(at.list->begin() + static_cast<std::ptrdiff_t>(at.index));
  }

  // Moves the window to the given place: directly above `sibling`, or to the bottom when there is
  // none, or to the top.
  void restack(std::vector<Entry>& list, xcb_window_t w, std::optional<xcb_window_t> above) {
    const auto from = indexOf(list, w);
    if (!from) return;
    Entry moved = std::move(list[*from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*from));
    std::size_t to = 0;
    if (!above) {
      to = 0;
    } else if (*above == XCB_WINDOW_NONE) {
      to = list.size();
    } else if (const auto at = indexOf(list, *above)) {
      to = *at;
    } else {
      untrusted = true;
      to = 0;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  }

  void apply(const xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7FU;
    if (type == XCB_CREATE_NOTIFY || type == XCB_DESTROY_NOTIFY || type == XCB_REPARENT_NOTIFY ||
        type == XCB_CONFIGURE_NOTIFY || type == XCB_CIRCULATE_NOTIFY)
      version = 0;
    const std::uint32_t seq = event->full_sequence;
    lastApplied = seq;
    std::uint32_t syncedAt = 0;
    switch (type) {
      case 0: {
        if (!isEcho(*reinterpret_cast<const xcb_generic_error_t*>(event))) untrusted = true;
        break;
      }
      case XCB_CREATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
        std::vector<Entry>* list = containerOf(e->parent, syncedAt);
        if (list != nullptr && !before(seq, syncedAt) && !indexOf(*list, e->window)) adopt(*list, e->window);
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (const Location at = locate(e->window)) drop(at, false);
        break;
      }
      case XCB_REPARENT_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        std::vector<Entry>* from = containerOf(e->event, syncedAt);
        if (from == nullptr || before(seq, syncedAt)) break;
        std::uint32_t targetSynced = 0;
        std::vector<Entry>* target = containerOf(e->parent, targetSynced);
        const Location at = locate(e->window);
        if (at && at.list == target) break;  // the other parent's copy of this event came first
        if (at) drop(at, target == nullptr);
        // Dropping shifts the window's old list, which may hold the new parent: look it up again.
        if (target != nullptr) target = containerOf(e->parent, targetSynced);
        if (target != nullptr) adopt(*target, e->window);
        break;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        std::vector<Entry>* list = containerOf(e->event, syncedAt);
        if (list != nullptr && e->event != e->window && !before(seq, syncedAt))
          restack(*list, e->window, e->above_sibling);
        break;
      }
      case XCB_CIRCULATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
        std::vector<Entry>* list = containerOf(e->event, syncedAt);
        if (list != nullptr && e->event != e->window && !before(seq, syncedAt))
          restack(*list, e->window,
                  e->place == XCB_PLACE_ON_TOP ? std::nullopt : std::optional<xcb_window_t>(XCB_WINDOW_NONE));
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        std::uint8_t which = 0;
        if (e->atom == netWmName) which = kNetDirty;
        else if (e->atom == XCB_ATOM_WM_NAME) which = kNameDirty;
        else if (e->atom == XCB_ATOM_WM_CLASS) which = kClassDirty;
        if (which == 0) break;
        if (const Location at = locate(e->window)) {
          at.entry().dirty |= which;
          toAsk = true;
          version = 0;
        }
        break;
      }
      default:
        break;  // mapping, map and unmap, gravity: nothing a listing shows
    }
  }

  // Applies the events already read; with `read`, also those waiting on the connection.
  void applyEvents(bool read) {
    while (xcb_generic_event_t* event = read ? xcb_poll_for_event(conn) : xcb_poll_for_queued_event(conn)) {
      apply(event);
      std::free(event);
    }
  }

  // Starts the cache: the roots' structure is watched from the listing of their children on.
  void rebuild() {
    ++stats.rebuilds;
    version = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) std::free(event);
    cache.clear();
    untrusted = false;
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (xcb_window_t root : roots) {
      selectEvents(root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
      cookies.push_back(xcb_query_tree(conn, root));
    }
    ++stats.roundTrips;
    for (std::size_t r = 0; r < roots.size(); ++r) {
      Root root{roots[r], cookies[r].sequence, {}};
      childIds.clear();
      xcb_generic_error_t* error = nullptr;
      xcb_query_tree_reply_t* reply = xcb_query_tree_reply(conn, cookies[r], &error);
      if (error != nullptr) untrusted = true;
      std::free(error);
      if (reply != nullptr) {
        const xcb_window_t* children = xcb_query_tree_children(reply);
        for (int n = xcb_query_tree_children_length(reply); n > 0; --n) {
          root.level.emplace_back(children[n - 1]).selected = true;
          selectEvents(children[n - 1], XCB_EVENT_MASK_PROPERTY_CHANGE);
        }
        std::free(reply);
      }
      cache.push_back(std::move(root));
    }
    cacheValid = true;
    toAsk = true;
  }

  void askProperties(Entry& e) {
    if (e.dirty == kAllDirty) e.known = true;  // once these replies have been read
    if (!e.selected) {
      selectEvents(e.id, XCB_EVENT_MASK_PROPERTY_CHANGE);
      e.selected = true;
    }
    if ((e.dirty & kNetDirty) != 0U) propertyAsks.push_back({&e, kNetDirty, getText(e.id, netWmName, kNameUnits)});
    if ((e.dirty & kNameDirty) != 0U) propertyAsks.push_back({&e, kNameDirty, getText(e.id, XCB_ATOM_WM_NAME, kNameUnits)});
    if ((e.dirty & kClassDirty) != 0U) propertyAsks.push_back({&e, kClassDirty, getText(e.id, XCB_ATOM_WM_CLASS, kClassUnits)});
    e.dirty = 0;
  }

  // Takes the error of a request about `window`, if any: a window that is gone is recorded, any
  // other error makes the kept list untrusted.
  void takeError(xcb_generic_error_t* error, xcb_window_t window) {
    if (error == nullptr) return;
    if (error->error_code == XCB_WINDOW)
      failed.push_back(window);
    else
      untrusted = true;
    std::free(error);
  }

  // Reads one text property as readText does; records a window that could not be read.
  void readProperty(const PropertyAsk& ask) {
    version = 0;
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(conn, ask.cookie, &error);
    takeError(error, ask.entry->id);
    Entry& e = *ask.entry;
    std::string& out = ask.which == kNetDirty ? e.netName : ask.which == kNameDirty ? e.name : raw;
    const bool present = takeTextProperty(reply, out);
    if (ask.which == kNameDirty) e.hasName = present;
    if (ask.which == kClassDirty) {
      std::string_view value(raw);
      e.cls.clear();
      const std::size_t end = value.find('\0');
      if (end != std::string_view::npos) {
        value.remove_prefix(end + 1);
        e.cls.assign(value.substr(0, value.find('\0')));
      }
      e.shown.className = e.cls;
    } else {
      e.shown.text = e.text();
    }
  }

  // One round: asks for every changed property and for the children of new frames, then applies
  // what arrived meanwhile. True when nothing is left to ask.
  bool refreshRound() {
    propertyAsks.clear();
    treeAsks.clear();
    failed.clear();
    for (Root& root : cache) {
      for (Entry& e : root.level) {
        const bool classKnown = (e.dirty & kClassDirty) == 0U;
        if (e.dirty != 0) askProperties(e);
        if (!classKnown) {
          // Whether it is a frame is decided once its class has been read.
        } else if (e.frame() && !e.watching) {
          // Watched before listed, so that no change of its children falls between the two.
          selectEvents(e.id, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
          const xcb_query_tree_cookie_t cookie = xcb_query_tree(conn, e.id);
          e.watching = true;
          e.syncedAt = cookie.sequence;
          e.children.clear();
          treeAsks.push_back({&e, cookie});
        } else if (!e.frame() && e.watching) {
          version = 0;
          selectEvents(e.id, XCB_EVENT_MASK_PROPERTY_CHANGE);
          for (const Entry& child : e.children) {
            if (!child.selected) continue;
            selectEvents(child.id, 0);
            forget(child.id);
          }
          e.watching = false;
          e.children.clear();
        }
        for (Entry& child : e.children)
          if (child.dirty != 0) askProperties(child);
      }
    }
    if (propertyAsks.empty() && treeAsks.empty()) return true;
    ++stats.roundTrips;
    for (const PropertyAsk& ask : propertyAsks) readProperty(ask);
    for (const TreeAsk& ask : treeAsks) {
      xcb_generic_error_t* error = nullptr;
      xcb_query_tree_reply_t* reply = xcb_query_tree_reply(conn, ask.cookie, &error);
      takeError(error, ask.frame->id);
      if (reply == nullptr) continue;
      version = 0;
      const xcb_window_t* children = xcb_query_tree_children(reply);
      for (int n = xcb_query_tree_children_length(reply); n > 0; --n) {
        ask.frame->children.emplace_back(children[n - 1]).selected = true;
        selectEvents(children[n - 1], XCB_EVENT_MASK_PROPERTY_CHANGE);
      }
      std::free(reply);
    }
    // Pointers into the cache are not used past this point: events may reshape it.
    propertyAsks.clear();
    treeAsks.clear();
    applyEvents(false);
    // A window that could not be read must have gone, and its going must have been told.
    for (xcb_window_t w : failed)
      if (locate(w)) untrusted = true;
    return false;
  }

  // Brings the cache up to date; false when it cannot be trusted.
  bool refreshCache() {
    if (!cacheValid) {
      rebuild();
    } else {
      applyEvents(true);
      pruneForgotten();
    }
    // What the events before this call have changed takes three rounds at most: the properties,
    // then the children of a window found to be a frame, then theirs. Changes that arrive
    // meanwhile are asked for in the same rounds; what is left when windows change faster than
    // that waits for the next call, as if its events had come later: a window whose properties
    // have never been read is not listed yet.
    for (int round = 0; round < 4 && toAsk && !untrusted; ++round)
      if (refreshRound()) toAsk = false;
    return !untrusted && xcb_connection_has_error(conn) == 0;
  }

  // True when every window was visited.
  bool listCache(const std::function<bool(const TopLevelWindow&)>& visit) const {
    for (const Root& root : cache)
      for (const Entry& e : root.level)
        if (e.known && !visit(e.shown)) return false;
    for (const Root& root : cache)
      for (const Entry& e : root.level)
        for (const Entry& child : e.children)
          if (child.known && (child.named() || !child.cls.empty()) && !visit(child.shown)) return false;
    return true;
  }

  // Events nobody asked for (MappingNotify goes to every client) would pile up unread.
  void drainEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(conn)) std::free(event);
  }

  bool enumerate(std::uint64_t& seen, const std::function<bool(const TopLevelWindow&)>& visit, bool always) {
    const std::uint64_t given = seen;
    seen = 0;
    quiet = false;
    if (!ensureConnected()) return true;
    const std::uint64_t tripsBefore = stats.roundTrips;
    if (refreshCache()) {
      if (!always && version != 0 && given == version) {
        seen = version;
        // Replies are read only while waiting for one, so with no round trip every event read
        // in this call went through applyEvents and none waits in the connection's queue.
        quiet = stats.roundTrips == tripsBefore && !toAsk;
        return false;
      }
      if (listCache(visit)) {
        static std::atomic<std::uint64_t> nextVersion{1};  // unique across enumerators
        if (version == 0) version = nextVersion.fetch_add(1);
        seen = version;
      }
      return true;
    }
    if (xcb_connection_has_error(conn) != 0) {
      disconnect();
      return true;
    }
    // The cache missed something: this tick asks for everything, the next builds it afresh.
    ++stats.fallbacks;
    version = 0;
    cacheValid = false;
    cache.clear();
    list();
    drainEvents();
    if (xcb_connection_has_error(conn) != 0) {
      disconnect();
      return true;
    }
    for (std::size_t i = 0; i < listed; ++i)
      if (!visit(found[i])) break;
    return true;
  }

  void provokeError() {
    // A window of our own id range that was never created: the server answers with BadWindow.
    selectEvents(xcb_generate_id(conn), XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_flush(conn);
  }
};

X11WindowEnumerator::X11WindowEnumerator(std::optional<std::string> display, std::chrono::milliseconds retryInterval)
    : impl_(std::make_unique<Impl>()) {
  impl_->display = std::move(display);
  impl_->retryInterval = retryInterval;
}

X11WindowEnumerator::~X11WindowEnumerator() = default;

void X11WindowEnumerator::enumerate(const std::function<bool(const TopLevelWindow&)>& visit) {
  std::uint64_t seen = 0;
  impl_->enumerate(seen, visit, true);
}

bool X11WindowEnumerator::enumerateIfChanged(std::uint64_t& seen,
                                             const std::function<bool(const TopLevelWindow&)>& visit) {
  return impl_->enumerate(seen, visit, false);
}

int X11WindowEnumerator::changeDescriptor() {
  Impl& impl = *impl_;
  if (!impl.quiet || impl.conn == nullptr || xcb_connection_has_error(impl.conn) != 0) return -1;
  // A request still in our output buffer (an event selection) must reach the server before we
  // sleep on its answers.
  if (xcb_flush(impl.conn) <= 0) return -1;
  return xcb_get_file_descriptor(impl.conn);
}

bool X11WindowEnumerator::connected() const { return impl_->conn != nullptr; }

X11WindowEnumerator::Stats X11WindowEnumerator::stats() const { return impl_->stats; }

void X11WindowEnumerator::provokeErrorForTesting() {
  if (impl_->ensureConnected()) impl_->provokeError();
}

std::unique_ptr<WindowEnumerator> makePlatformWindowEnumerator() { return std::make_unique<X11WindowEnumerator>(); }

}  // namespace velmora
