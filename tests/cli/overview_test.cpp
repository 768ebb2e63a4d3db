/*
 * Checks the top-level wisp-cli usage. No command, or an unknown one, exits 2, and an unknown
 * command is named in the error. --help exits 0 and mentions each command group.
 */
#include <gtest/gtest.h>

#include "support/run_cli.h"

namespace wisp {
namespace {

using test::run_cli;

TEST(CliOverview, UsageErrorsExitWithTwo) {
  EXPECT_EQ(run_cli({}).exit_code, 2);
  const auto unknown = run_cli({"frobnicate"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("unknown command \"frobnicate\""), std::string::npos);
}

TEST(CliOverview, HelpListsTheGroups) {
  const auto help = run_cli({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* group : {"settings", "hotkey", "text", "encode"}) {
    EXPECT_NE(help.out.find(group), std::string::npos) << group;
  }
}

}  // namespace
}  // namespace wisp
