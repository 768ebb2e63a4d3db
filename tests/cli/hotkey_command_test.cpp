/*
 * Runs wisp-cli hotkey label and check on JSON hotkeys. label prints the readable name and exits 0
 * even for a hotkey that check rejects. check prints nothing for a valid hotkey, and otherwise
 * prints the problem on stderr and exits 1. Read errors exit 1 with the parser's message, while
 * wrong argument counts and unknown subcommands exit 2 with usage.
 */
#include <gtest/gtest.h>

#include "support/run_cli.h"

namespace wisp {
namespace {

using test::run_cli;

// "{}" labels as Ctrl + Win, so ctrl and win default to on and key to none. Key names come back
// capitalised and spaced, as with "pagedown" to Page Down.
TEST(CliHotkey, LabelAndCheck) {
  const struct {
    const char* json;
    const char* label;
    const char* problem;  // what check prints; "" when valid
  } cases[] = {
      {"{}", "Ctrl + Win", ""},
      {R"({"key": "v"})", "Ctrl + Win + V", ""},
      {R"({"ctrl": true, "alt": true, "win": false, "key": "pagedown"})", "Ctrl + Alt + Page Down",
       ""},
      {R"({"ctrl": false})", "Win",
       "A modifier-only hotkey needs two modifiers, for example Ctrl + Win."},
      {R"({"ctrl": false, "win": false})", "Not set",
       "Use at least one modifier (Ctrl, Alt, Shift, or Win)."},
      {R"({"win": false, "key": "F5"})", "Ctrl + F5",
       "\"F5\" can't be used as the hotkey trigger."},
  };
  for (const auto& c : cases) {
    const auto label = run_cli({"hotkey", "label", c.json});
    EXPECT_EQ(label.exit_code, 0) << c.json << ": " << label.err;
    EXPECT_EQ(label.out, std::string(c.label) + "\n");

    const auto check = run_cli({"hotkey", "check", c.json});
    // An empty problem marks a valid hotkey, and the expected exit code and stderr both follow
    // from that.
    const bool valid = std::string(c.problem).empty();
    EXPECT_EQ(check.exit_code, valid ? 0 : 1) << c.json;
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.err, valid ? "" : std::string(c.problem) + "\n");
  }
}

TEST(CliHotkey, ReadErrorsAndUsage) {
  for (const char* subcommand : {"label", "check"}) {
    const auto duplicate = run_cli({"hotkey", subcommand, R"({"key":"a","key":"b"})"});
    EXPECT_EQ(duplicate.exit_code, 1);
    // Column 16 is the closing quote of the second "key" name.
    EXPECT_EQ(duplicate.err, "duplicate field `key` at line 1, column 16\n");

    const auto wrong_type = run_cli({"hotkey", subcommand, R"({"alt": "yes"})"});
    EXPECT_EQ(wrong_type.exit_code, 1);
    EXPECT_EQ(wrong_type.err, "`hotkey.alt` should be true or false, not a string\n");

    const auto garbage = run_cli({"hotkey", subcommand, "ctrl+v"});
    EXPECT_EQ(garbage.exit_code, 1);
    EXPECT_TRUE(garbage.err.starts_with("parse error at line 1, column 1")) << garbage.err;

    // A missing JSON argument and an extra one are both usage errors.
    EXPECT_EQ(run_cli({"hotkey", subcommand}).exit_code, 2);
    EXPECT_EQ(run_cli({"hotkey", subcommand, "{}", "{}"}).exit_code, 2);
  }
  const auto unknown = run_cli({"hotkey", "press", "{}"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.err, "usage: wisp-cli hotkey label JSON | hotkey check JSON\n");
}

}  // namespace
}  // namespace wisp
