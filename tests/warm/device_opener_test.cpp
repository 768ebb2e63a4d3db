/*
 * Checks how a microphone is chosen and opened: the order in which listed devices become
 * candidates, the status line that says which one opened and whether it is a fallback, and the
 * walk through candidates that gathers each failure until one starts. The fake backend lets each
 * device fail in its own way, at its format, its build or its start, so the collected error can be
 * checked in order.
 */
#include "warm/device_opener.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_audio_backend.h"

namespace wisp {
namespace {

using test::FakeAudioBackend;
using test::FakeDevice;

// These callbacks drop every sample and error, because these tests look only at which device opens
// and what each failure says.
const StreamCallbacksFactory kNoCallbacks = [](const InputFormat&) {
  return std::make_pair(SampleCallback([](const void*, std::size_t) {}),
                        StreamErrorCallback([](const std::string&) {}));
};

TEST(DeviceOpener, CandidatesArePreferredThenDefaultThenTheRestOnce) {
  const std::vector<MicrophoneEntry> devices{
      {"Headset", false}, {"Array", true}, {"USB Mic", false}};
  // The preference " USB  Mic " still matches "USB Mic", so spaces are collapsed and trimmed
  // before comparing. The matched device comes first, then the default "Array", then the rest in
  // listed order, each only once.
  EXPECT_EQ(microphone_candidates(devices, " USB  Mic "),
            (std::vector<std::string>{"USB Mic", "Array", "Headset"}));
  // A preference that matches nothing, or no preference at all, leaves the default first.
  EXPECT_EQ(microphone_candidates(devices, "Absent"),
            (std::vector<std::string>{"Array", "Headset", "USB Mic"}));
  EXPECT_EQ(microphone_candidates(devices, std::nullopt),
            (std::vector<std::string>{"Array", "Headset", "USB Mic"}));
}

TEST(DeviceOpener, StatusLineSaysWhichDeviceOpenedAndWhy) {
  const std::vector<MicrophoneEntry> devices{{"Array", true}, {"USB Mic", false}};
  struct Case {
    std::optional<std::string> preference;
    std::string opened;
    bool fallback;
    std::string line;
  };
  // Fallback is set when the opened device is not the preferred one or, with no preference, when
  // it is not the system default. "USB  Mic" with two spaces still counts as preferred.
  const Case cases[] = {
      {"USB  Mic", "USB Mic", false, "USB Mic"},
      {"Jack Mic", "Array", true, "Using Array. Jack Mic isn't available."},
      {std::nullopt, "Array", false, "Array · system default"},
      {std::nullopt, "USB Mic", true, "Using USB Mic. The system default didn't open."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened);
    const OpenDeviceDescription description = describe_open_device(devices, c.preference, c.opened);
    EXPECT_EQ(description.fallback, c.fallback);
    EXPECT_EQ(description.status_line, c.line);
  }
}

TEST(DeviceOpener, EachFailureFallsThroughToTheNextCandidate) {
  FakeAudioBackend audio;
  audio.add_device({.name = "Fancy", .format = {48000, 2, SampleFormat::Other, "s24-32le"}});
  audio.add_device({.name = "Formatless", .format_error = "no mix format"});
  audio.add_device({.name = "Locked", .build_error = "exclusive use"});
  audio.add_device({.name = "Busy", .start_error = "device in use"});
  audio.set_default("Fancy");

  // Busy is tried first as the preference, Fancy next as the default, then the rest in listed
  // order. The error joins every candidate's reason in that order, and no failed device is left
  // running.
  auto failed = open_first_candidate(audio, "Busy", kNoCallbacks);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(),
            "Couldn't open a microphone. Busy: couldn't start Busy: device in use "
            "Fancy: This microphone uses an unsupported sample format (s24-32le). "
            "Formatless: Formatless has no default input format: no mix format "
            "Locked: couldn't open the microphone (exclusive use)");
  EXPECT_TRUE(audio.running_devices().empty());

  // Plain is listed last, so it opens only after all four others have failed.
  audio.add_device({.name = "Plain", .format = {16000, 1, SampleFormat::I16, "s16le"}});
  auto opened = open_first_candidate(audio, "Busy", kNoCallbacks);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->name, "Plain");
  EXPECT_EQ(opened->format.sample_rate, 16000u);
  EXPECT_EQ(audio.running_devices(), std::vector<std::string>{"Plain"});
}

TEST(DeviceOpener, NoDevicesOrNoListing) {
  FakeAudioBackend audio;
  // With no devices the error is a fixed message, while a failed listing passes its own text
  // through unchanged.
  auto none = open_first_candidate(audio, std::nullopt, kNoCallbacks);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No microphone is available.");

  audio.add_device({.name = "Array"});
  audio.fail_listing("enumeration failed");
  auto unlisted = open_first_candidate(audio, std::nullopt, kNoCallbacks);
  ASSERT_FALSE(unlisted.ok());
  EXPECT_EQ(unlisted.error(), "enumeration failed");

  audio.fail_listing(std::nullopt);
  // open_microphone opens one named device, and a name missing from the listing fails with
  // "disappeared".
  auto gone = open_microphone(audio, "USB Mic", kNoCallbacks);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "microphone \"USB Mic\" disappeared");
}

}  // namespace
}  // namespace wisp
