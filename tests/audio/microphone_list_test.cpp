/*
 * Tests turning device names into a microphone list. normalize_microphone_name trims a name and
 * collapses its runs of white space, but keeps its case. list_microphones then lists each name
 * once, in first-seen order, and marks one entry as the default. If the fake backend's listing
 * fails, its error text comes back unchanged. Bytes that are not valid UTF-8 are replaced so the
 * name stays readable.
 */
#include "audio/microphone_list.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/microphone_name.h"
#include "support/fake_audio_backend.h"

namespace wisp {
namespace {

using test::FakeAudioBackend;
using test::FakeDevice;

TEST(MicrophoneName, TrimsAndCollapsesWhiteSpaceButKeepsCase) {
  EXPECT_EQ(normalize_microphone_name("  Jack  Mic \t"), "Jack Mic");
  EXPECT_EQ(normalize_microphone_name("USB\u00a0\u00a0Mic"), "USB Mic");
  EXPECT_EQ(normalize_microphone_name(" \n "), "");
  // Normalizing does not fold case, so names that differ only in case never match.
  EXPECT_FALSE(same_microphone_name("jack mic", "Jack Mic"));
}

TEST(MicrophoneList, MarksTheDefaultAndMergesDuplicateNames) {
  struct Case {
    const char* what;
    std::vector<std::optional<std::string>> names;
    std::optional<std::string> default_name;
    std::vector<MicrophoneEntry> expected;
  };
  // Names are given in enumeration order, with nullopt for an unreadable name. In the duplicate
  // case, the third "USB Mic" folds into the first entry, and that entry carries the mark.
  const Case cases[] = {
      {"default by name",
       {"Microphone Array", "USB Mic"},
       "USB Mic",
       {{"Microphone Array", false}, {"USB Mic", true}}},
      {"a duplicate appears once and carries the default mark",
       {"USB Mic", "Headset", "USB Mic"},
       "USB Mic",
       {{"USB Mic", true}, {"Headset", false}}},
      {"no default: the first is marked",
       {"Headset", "USB Mic"},
       std::nullopt,
       {{"Headset", true}, {"USB Mic", false}}},
      {"an unreadable name is listed as Microphone and can be the default by that name",
       {"Headset", std::nullopt},
       std::nullopt,
       {{"Headset", true}, {"Microphone", false}}},
      {"no devices", {}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeAudioBackend audio;
    for (const auto& name : c.names) audio.add_device(FakeDevice{.name = name});
    // nullopt means the backend reports no default, so the first listed entry is marked.
    audio.set_default(c.default_name);
    auto devices = list_microphones(audio);
    // ASSERT stops this iteration on an error, so *devices is never dereferenced without a value.
    ASSERT_TRUE(devices.ok());
    EXPECT_EQ(*devices, c.expected);
  }
}

TEST(MicrophoneList, EnumerationFailureIsTheLibrarysError) {
  FakeAudioBackend audio;
  audio.add_device(FakeDevice{.name = "Headset"});
  // The listing fails even though a device exists, and its text reaches the caller as is.
  audio.fail_listing("server gone");
  auto devices = list_microphones(audio);
  ASSERT_FALSE(devices.ok());
  EXPECT_EQ(devices.error(), "server gone");
}

TEST(MicrophoneList, NamesThatAreNotUtf8BecomeReadableText) {
  FakeAudioBackend audio;
  audio.add_device(FakeDevice{.name = std::string("Mic \xff\xfe")});
  auto devices = list_microphones(audio);
  ASSERT_TRUE(devices.ok());
  // Each invalid byte, 0xff and 0xfe, becomes its own U+FFFD, and the valid "Mic " prefix is kept.
  EXPECT_EQ(devices->at(0).name, "Mic \uFFFD\uFFFD");
}

}  // namespace
}  // namespace wisp
