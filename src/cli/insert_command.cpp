// wisp-cli insert: puts a text into the focused application the way a take's text goes in.
#include <chrono>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/text_args.h"
#include "insert/insert_text.h"
#include "insert/system_insertion.h"

namespace wisp::cli {
namespace {

constexpr const char* kInsertUsage = "insert [--keep SECONDS] [TEXT]  (else the text from standard input)";

}  // namespace

int run_insert_command(const Args& args) {
  const std::optional<TextArgs> parsed = parse_text_args(args, "--keep");
  if (!parsed) return usage(kInsertUsage);
  std::optional<std::string> text = parsed->text;
  const std::chrono::seconds keep = parsed->seconds.value_or(std::chrono::seconds(0));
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
