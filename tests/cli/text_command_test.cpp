/*
 * Runs the CLI's "text" subcommands through run_cli and checks exit code and output. The first
 * test pairs each argument list with its exact standard output: spoken-rule cleanup, key
 * redaction, app classification from a process path and an optional window title, translation
 * routing, and language-name lookup. The second checks that missing, extra or unknown arguments
 * end with exit code 2, a "usage: wisp-cli text" line on standard error and nothing on standard
 * output.
 */
#include <gtest/gtest.h>

#include "support/run_cli.h"

namespace wisp {
namespace {

using test::run_cli;

TEST(CliText, EachSubcommandPrintsItsResult) {
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"text", "rules", "um hello comma world new line bye period"}, "hello, world\nbye.\n"},
      {{"text", "redact", "key gsk_abc123 here"}, "key [redacted] here\n"},
      {{"text", "classify", "C:\\Tools\\Code.EXE"}, "verbatim\n"},
      {{"text", "classify", "chrome.exe", "Inbox - Gmail"}, "formal\n"},
      {{"text", "classify", "chrome.exe"}, "plain\n"},
      {{"text", "route", "english", "auto", "spanish", "hola"}, "AudioTranslation\n"},
      {{"text", "route", "same", "auto", "spanish", "hola"}, "Untranslated\n"},
      {{"text", "route", "english", "auto", "urdu", "main theek hoon"}, "ChatTranslation\n"},
      {{"text", "language", " Urdu "}, "ur\n"},
  };
  for (const auto& c : cases) {
    const auto run = run_cli(c.args);
    // c.args[1] is the subcommand, so a failing case names itself and shows what the CLI wrote to
    // standard error.
    EXPECT_EQ(run.exit_code, 0) << c.args[1] << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.args[1];
  }
}

TEST(CliText, WrongArgumentsAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"text"},
      {"text", "bogus"},
      {"text", "rules"},
      {"text", "rules", "a", "b"},
      {"text", "redact"},
      {"text", "classify"},
      {"text", "classify", "a", "b", "c"},
      {"text", "route", "english", "auto", "spanish"},
      {"text", "language"},
  };
  for (const auto& args : cases) {
    const auto run = run_cli(args);
    // args.back() labels the case; for {"text"} that is just "text".
    EXPECT_EQ(run.exit_code, 2) << args.back();
    EXPECT_TRUE(run.err.starts_with("usage: wisp-cli text")) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace wisp
