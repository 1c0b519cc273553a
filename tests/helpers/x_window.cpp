// Opens X windows with a given title and class and keeps them until killed.
//
//   vel_x_window [--title TEXT] [--net-name TEXT] [--wm-name TEXT] [--class CLASS]
//                [--framed] [--unmapped] [--count N] [--display NAME]
//
// --title sets both _NET_WM_NAME (UTF-8) and WM_NAME; --net-name and --wm-name set one of them.
// --framed puts each window inside a parent window of its own and marks it with WM_STATE, as a
// reparenting window manager does. --count opens N windows, their titles numbered " #i".
// Prints "ready" once the server has them all; exits when the display goes away.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = r != nullptr ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return atom;
}

void setText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& text) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<std::uint32_t>(text.size()),
                      text.data());
}

}  // namespace

int main(int argc, char** argv) {
  std::string title, netName, wmName, cls = "VelXWindow";
  bool hasNet = false, hasWm = false, framed = false, mapped = true;
  long count = 1;
  const char* display = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--title" && more) {
      netName = wmName = argv[++i];
      hasNet = hasWm = true;
    } else if (a == "--net-name" && more) {
      netName = argv[++i];
      hasNet = true;
    } else if (a == "--wm-name" && more) {
      wmName = argv[++i];
      hasWm = true;
    } else if (a == "--class" && more) {
      cls = argv[++i];
    } else if (a == "--count" && more) {
      count = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--display" && more) {
      display = argv[++i];
    } else if (a == "--framed") {
      framed = true;
    } else if (a == "--unmapped") {
      mapped = false;
    } else {
      std::fprintf(stderr, "vel_x_window: unknown argument %s\n", a.c_str());
      return 2;
    }
  }

  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(display, &screenNumber);
  if (xcb_connection_has_error(c) != 0) {
    std::fprintf(stderr, "vel_x_window: cannot connect to the display\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int s = 0; s < screenNumber; ++s) xcb_screen_next(&it);
  xcb_screen_t* screen = it.data;

  const xcb_atom_t netWmName = intern(c, "_NET_WM_NAME");
  const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
  const xcb_atom_t wmState = intern(c, "WM_STATE");

  // WM_CLASS: the instance name and the class name, each ended by a zero.
  std::string wmClass = "vel_x_window";
  wmClass.push_back('\0');
  wmClass += cls;
  wmClass.push_back('\0');

  for (long n = 0; n < count; ++n) {
    const std::string suffix = count > 1 ? " #" + std::to_string(n) : "";
    xcb_window_t parent = screen->root;
    if (framed) {
      const xcb_window_t frame = xcb_generate_id(c);
      xcb_create_window(c, XCB_COPY_FROM_PARENT, frame, screen->root, 0, 0, 120, 90, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
      if (mapped) xcb_map_window(c, frame);
      parent = frame;
    }
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, parent, 0, 0, 100, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    if (hasNet) setText(c, w, netWmName, utf8, netName + suffix);
    if (hasWm) setText(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, wmName + suffix);
    setText(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
    if (framed) {
      const std::uint32_t state[2] = {1, XCB_NONE};  // NormalState, no icon window
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, wmState, wmState, 32, 2, state);
    }
    if (mapped) xcb_map_window(c, w);
  }
  // A round trip: once its reply is here, the server has handled every request before it.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  std::printf("ready\n");
  std::fflush(stdout);

  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
  xcb_disconnect(c);
  return 0;
}
