// wisp-cli insert: puts a text into the focused application the way a take's text goes in.
#include <chrono>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "insert/insert_text.h"
#include "insert/system_insertion.h"

namespace wisp::cli {
namespace {

constexpr const char* kInsertUsage = "insert [--keep SECONDS] [TEXT]  (else the text from standard input)";

}  // namespace

int run_insert_command(const Args& args) {
  std::optional<std::string> text;
  std::chrono::seconds keep{0};
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--keep" && i + 1 < args.size()) {
      try {
        keep = std::chrono::seconds(std::stoul(args[++i]));
      } catch (const std::exception&) {
        return usage(kInsertUsage);
      }
    } else if (!text) {
      text = args[i];
    } else {
      return usage(kInsertUsage);
    }
  }
  if (!text) text.emplace(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());

  DesktopInserter inserter(&make_system_insertion_desktop);
  const Result<InsertOutcome> outcome = inserter.insert_text(*text);
  if (!outcome) return failure(outcome.error());
  nlohmann::ordered_json json;
  json["typed"] = outcome->typed;
  json["verified"] = outcome->verified;
  std::cout << json.dump() << std::endl;
  // Where the clipboard lives in its owner, the previous text we put back lasts only as long
  // as this process serves it.
  if (keep.count() > 0) (void)wait_until_clipboard_taken(keep);
  return kExitOk;
}

}  // namespace wisp::cli
