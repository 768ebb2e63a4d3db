/*
 * Tests microphone_status, which combines the device listing, the system default and an optional
 * stored preference. It reports the preference trimmed, the active device, whether it fell back to
 * the default, a user-facing message and the devices. Matching goes by normalized name and is
 * case-sensitive. When there are no devices, or the listing fails, there is no active name and the
 * device list is empty. The JSON forms keep a fixed key order and write absent values as null.
 */
#include "audio/microphone_status.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/microphone_choice.h"
#include "support/fake_audio_backend.h"

namespace wisp {
namespace {

using test::FakeAudioBackend;
using test::FakeDevice;

// "Microphone Array" (the default) and "Jack Mic".
class MicrophoneStatusTest : public testing::Test {
 protected:
  // Every fixture test sees the default listed first and "Jack Mic" second.
  MicrophoneStatusTest() {
    audio.add_device(FakeDevice{.name = "Microphone Array"});
    audio.add_device(FakeDevice{.name = "Jack Mic"});
    audio.set_default("Microphone Array");
  }
  FakeAudioBackend audio;
};

TEST_F(MicrophoneStatusTest, FollowsThePreferenceWithFallbackToTheDefault) {
  struct Case {
    std::optional<std::string> preference;
    std::optional<std::string> reported;
    std::string active;
    bool fallback;
    std::string message;
  };
  // A whitespace-only preference counts as none. A padded one is reported trimmed at its ends but
  // keeps its inner spaces, yet it matches through normalization, and the active name is the
  // device's own. A miss falls back to the default and names the preference in the message.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "Microphone Array", false, "Microphone Array · system default"},
      {" \t ", std::nullopt, "Microphone Array", false, "Microphone Array · system default"},
      {"Jack Mic", "Jack Mic", "Jack Mic", false, "Jack Mic"},
      // Padded, with two spaces inside: matches, and is reported trimmed with both spaces.
      {"  Jack  Mic  ", "Jack  Mic", "Jack Mic", false, "Jack Mic"},
      // Case matters.
      {"jack mic", "jack mic", "Microphone Array", true,
       "jack mic isn't connected. Using Microphone Array."},
      {"USB Mic", "USB Mic", "Microphone Array", true,
       "USB Mic isn't connected. Using Microphone Array."},
  };
  for (const Case& c : cases) {
    // value_or gives the nullopt case a readable trace label.
    SCOPED_TRACE(c.preference.value_or("(none)"));
    const MicrophoneStatus status = microphone_status(audio, c.preference);
    EXPECT_EQ(status.preference, c.reported);
    EXPECT_EQ(status.active_name, c.active);
    EXPECT_EQ(status.using_fallback, c.fallback);
    EXPECT_EQ(status.message, c.message);
    // The preference never filters the listing: both devices are always reported.
    EXPECT_EQ(status.devices.size(), 2u);
  }
}

TEST(MicrophoneStatus, NoDevicesOrNoListing) {
  FakeAudioBackend audio;
  // With no devices, the preference is still reported, but there is nothing to fall back to, so
  // using_fallback stays false. The message is the same one choose_microphone gives below.
  MicrophoneStatus status = microphone_status(audio, "USB Mic");
  EXPECT_EQ(status.preference, "USB Mic");
  EXPECT_EQ(status.active_name, std::nullopt);
  EXPECT_FALSE(status.using_fallback);
  EXPECT_EQ(status.message, "No microphone is available. Plug one in and try again.");
  EXPECT_TRUE(status.devices.empty());

  audio.add_device(FakeDevice{.name = "Headset"});
  // The status hides the backend's own text behind a generic message, unlike list_microphones,
  // which passes the text through.
  audio.fail_listing("enumeration failed");
  status = microphone_status(audio, std::nullopt);
  EXPECT_EQ(status.message, "couldn't list microphones");
  EXPECT_EQ(status.active_name, std::nullopt);
  EXPECT_TRUE(status.devices.empty());

  // The JSON listing gives the same generic error.
  auto list = list_microphones_json(audio);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "couldn't list microphones");
}

TEST(MicrophoneChoice, FailsWithoutDevices) {
  // An empty device list fails whatever the preference is.
  auto choice = choose_microphone({}, std::nullopt);
  ASSERT_FALSE(choice.ok());
  EXPECT_EQ(choice.error(), "No microphone is available. Plug one in and try again.");
}

TEST_F(MicrophoneStatusTest, JsonKeysInOrderWithNulls) {
  // ordered_json keeps insertion order, so dump() shows the keys as preference, activeName,
  // usingFallback, message, devices.
  EXPECT_EQ(microphone_status_json(microphone_status(audio, std::nullopt)).dump(),
            R"({"preference":null,"activeName":"Microphone Array","usingFallback":false,)"
            R"("message":"Microphone Array · system default","devices":[)"
            R"({"name":"Microphone Array","isDefault":true},)"
            R"({"name":"Jack Mic","isDefault":false}]})");

  FakeAudioBackend none;
  EXPECT_EQ(microphone_status_json(microphone_status(none, std::nullopt)).dump(),
            R"({"preference":null,"activeName":null,"usingFallback":false,)"
            R"("message":"No microphone is available. Plug one in and try again.","devices":[]})");
  // No devices is an empty array, not an error.
  EXPECT_EQ(list_microphones_json(none)->dump(), "[]");
}

TEST(MicrophoneStatus, LongNamesAndControlCharactersAreShownAsGiven) {
  const std::string long_name(300, 'M');
  const std::string odd_name = "Mic\x01\ttab\nline\"quoted\"";
  FakeAudioBackend audio;
  audio.add_device(FakeDevice{.name = long_name});
  audio.add_device(FakeDevice{.name = odd_name});
  audio.set_default(odd_name);

  const MicrophoneStatus status = microphone_status(audio, long_name);
  EXPECT_EQ(status.active_name, long_name);
  // The 300-character name is not cut. Because the preferred device matched and is not the
  // default, the message is the bare name.
  EXPECT_EQ(status.message, long_name);
  const std::string json = microphone_status_json(status).dump();
  EXPECT_NE(json.find(R"("name":"Mic\u0001\ttab\nline\"quoted\"","isDefault":true)"),
            std::string::npos)
      << json;
  EXPECT_EQ(nlohmann::ordered_json::parse(json)["devices"][1]["name"], odd_name);
}

}  // namespace
}  // namespace wisp
