#include "dictation/listener_status_events.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "controller_fixture.h"

namespace wisp {
namespace {

TEST(ListenerStatusEvents, EveryChangeReachesTheWindowsInKeyOrder) {
  test::ControllerWorld world;
  publish_listener_status(*world.app);
  world.app->listener_status->set({.running = true, .error = std::nullopt});
  world.app->listener_status->set({.running = true, .error = std::nullopt});  // no change
  world.app->listener_status->set(
      {.running = false, .error = "couldn't install the keyboard hook: Access is denied."});

  const auto payloads = world.shell.payloads("listener-status");
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_EQ(payloads[0], (nlohmann::json{{"running", true}, {"error", nullptr}}));
  EXPECT_EQ(payloads[1]["running"], false);
  // The payload as sent keeps the key order.
  EXPECT_EQ(listener_status_json(world.app->listener_status->get()).dump(),
            R"({"running":false,"error":"couldn't install the keyboard hook: Access is denied."})");
}

// The status is set on the listener thread: a window that cannot be reached is logged there,
// and the next change is still sent.
TEST(ListenerStatusEvents, AFailedEmissionIsLoggedAndTheNextChangeStillGoesOut) {
  test::ControllerWorld world;
  publish_listener_status(*world.app);
  world.shell.before_emit = [](const nlohmann::json& payload) {
    if (payload["running"] == false) throw std::runtime_error("the page is reloading");
  };
  EXPECT_NO_THROW(world.app->listener_status->set(
      {.running = false, .error = "the X server connection was lost"}));
  world.app->listener_status->set({.running = true, .error = std::nullopt});

  const auto payloads = world.shell.payloads("listener-status");
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0]["running"], true);
  EXPECT_NE(world.log_text().find(
                " error the listener status was not sent to the windows: the page is reloading"),
            std::string::npos)
      << world.log_text();
}

}  // namespace
}  // namespace wisp
