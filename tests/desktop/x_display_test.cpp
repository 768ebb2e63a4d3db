#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Status, Bool) clash with names in other headers.
#include "desktop/x_display_x11.h"

namespace wisp::x11 {
namespace {

TEST(XDisplay, ErrorTrapCatchesTheErrorOfItsOwnRequestOnly) {
  auto display = open_display();
  ASSERT_TRUE(display.ok()) << display.error();
  Display* d = display->get();

  // A window id that was never created: the server answers BadWindow.
  const Window missing = 0x3fffff0;
  {
    ErrorTrap trap(d);
    XMapWindow(d, missing);
    auto error = trap.sync_and_take();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->error_code, BadWindow);
    EXPECT_NE(error_text(d, *error), "");
    EXPECT_FALSE(trap.sync_and_take().has_value()) << "taken errors are forgotten";
  }
  // Outside a trap the error is reported and ignored: the connection keeps working.
  XMapWindow(d, missing);
  XSync(d, False);
  EXPECT_FALSE(connection_lost(d));
  Window root = DefaultRootWindow(d);
  ErrorTrap trap(d);
  XWindowAttributes attributes;
  EXPECT_NE(XGetWindowAttributes(d, root, &attributes), 0);
  EXPECT_FALSE(trap.sync_and_take().has_value());
}

TEST(XDisplay, NestedTrapsCatchInTheInnermost) {
  auto display = open_display();
  ASSERT_TRUE(display.ok()) << display.error();
  Display* d = display->get();
  ErrorTrap outer(d);
  {
    ErrorTrap inner(d);
    XUnmapWindow(d, 0x3fffff1);
    EXPECT_TRUE(inner.sync_and_take().has_value());
  }
  EXPECT_FALSE(outer.sync_and_take().has_value());
}

TEST(XDisplay, MissingDisplayIsAClearFailure) {
  std::string saved = std::getenv("DISPLAY");
  struct Restore {
    std::string value;
    ~Restore() { setenv("DISPLAY", value.c_str(), 1); unsetenv("WAYLAND_DISPLAY"); }
  } restore{saved};

  unsetenv("DISPLAY");
  auto none = open_display();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "no X11 display: DISPLAY is not set");

  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  auto wayland = open_display();
  ASSERT_FALSE(wayland.ok());
  EXPECT_NE(wayland.error().find("need an X11 session"), std::string::npos) << wayland.error();

  unsetenv("WAYLAND_DISPLAY");
  setenv("DISPLAY", ":987", 1);
  auto closed = open_display();
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), "no X11 display: cannot open :987");
}

}  // namespace
}  // namespace wisp::x11
