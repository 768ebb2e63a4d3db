// Runs the built wisp-cli in a child process and captures what it printed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace wisp::test {

struct CliRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// `env` entries are added to (or replace) the child's environment.
CliRun run_cli(const std::vector<std::string>& args, const std::string& input = {},
               const std::map<std::string, std::string>& env = {});

}  // namespace wisp::test
