#include "dictation/listener_status_events.h"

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

}  // namespace
}  // namespace wisp
