/*
 * Checks read_hotkey_json, which turns a JSON object into a Hotkey or an error message, and
 * hotkey_to_json, which writes one back. Members that are absent are filled from the default
 * hotkey.
 */
#include "hotkey/hotkey_json.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

// The {} case shows the defaults are Ctrl + Win with no key. Unknown members such as theme are
// ignored, a one-letter key is lowercased, and longer names like PageUp are kept as written.
TEST(HotkeyJson, MissingMembersTakeTheDefaultHotkey) {
  const struct {
    const char* json;
    Hotkey hotkey;
  } cases[] = {
      {"{}", default_hotkey()},
      {R"({"key":"v"})", default_paste_hotkey()},
      {R"({"ctrl":false})", Hotkey{.win = true}},
      {R"({"key":null,"theme":"dark"})", default_hotkey()},
      {R"({"alt":true,"win":false,"key":"pagedown"})",
       Hotkey{.ctrl = true, .alt = true, .key = "pagedown"}},
      {R"({"key":"V"})", default_paste_hotkey()},  // a single letter is folded
      {R"({"key":"PageUp"})", Hotkey{.ctrl = true, .win = true, .key = "PageUp"}},  // kept
  };
  for (const auto& c : cases) {
    // ASSERT stops at a failed read, because dereferencing the Result would otherwise be invalid.
    const Result<Hotkey> read = read_hotkey_json(c.json);
    ASSERT_TRUE(read.ok()) << c.json << ": " << read.error();
    EXPECT_EQ(*read, c.hotkey) << c.json;
  }
}

// Each message names the field path and the JSON type actually found. A duplicate member is
// reported with its line and column, and truncated JSON just fails.
TEST(HotkeyJson, ReadErrors) {
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"ctrl":true,"ctrl":false})", "duplicate field `ctrl` at line 1, column 19"},
      {R"({"ctrl":"yes"})", "`hotkey.ctrl` should be true or false, not a string"},
      {R"({"win":null})", "`hotkey.win` should be true or false, not null"},
      {R"({"key":5})", "`hotkey.key` should be a string or null, not a number"},
      {"[]", "`hotkey` should be an object, not an array"},
  };
  for (const auto& c : cases) {
    const Result<Hotkey> read = read_hotkey_json(c.json);
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_EQ(read.error(), c.message);
  }
  EXPECT_FALSE(read_hotkey_json("{\"ctrl\":").ok());
}

// Members are written as ctrl, alt, shift, win, key in that order, an absent key becomes null, and
// the output reads back to an equal Hotkey.
TEST(HotkeyJson, WritesFiveMembersInOrderAndReadsBack) {
  const Hotkey hotkey{.alt = true, .shift = true, .key = "f5"};
  EXPECT_EQ(hotkey_to_json(hotkey).dump(),
            R"({"ctrl":false,"alt":true,"shift":true,"win":false,"key":"f5"})");
  EXPECT_EQ(hotkey_to_json(default_hotkey()).dump(),
            R"({"ctrl":true,"alt":false,"shift":false,"win":true,"key":null})");
  EXPECT_EQ(*read_hotkey_json(hotkey_to_json(hotkey).dump()), hotkey);
}

}  // namespace
}  // namespace wisp
