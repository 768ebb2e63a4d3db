// wisp-cli text: the text rules, key masking, app classes and translation decisions.
#include <iostream>
#include <map>
#include <string>

#include "base/redact_keys.h"
#include "cli/commands.h"
#include "context/classify_app.h"
#include "textrules/text_rules.h"
#include "transcribe/language_tables.h"
#include "transcribe/translation_route.h"

namespace wisp::cli {
namespace {

// Printed when the subcommand is missing or unknown; each subcommand prints its own line when its
// operand count is wrong.
constexpr const char* kTextUsage =
    "text rules TEXT | text redact TEXT | text classify PROCESS-PATH [TITLE] | "
    "text route OUTPUT LANGUAGE DETECTED TEXT | text language NAME";

// Returns kExitOk so each subcommand can print its result and exit in one return.
int print_line(std::string_view line) {
  std::cout << line << "\n";
  return kExitOk;
}

int rules(const Args& args) {
  if (args.size() != 1) return usage("text rules TEXT");
  return print_line(apply_text_rules(args[0]));
}

int redact(const Args& args) {
  if (args.size() != 1) return usage("text redact TEXT");
  return print_line(redact_keys(args[0]));
}

// A missing title becomes an empty string, which contains no web-mail part, so a browser path then
// classifies as plain.
int classify(const Args& args) {
  if (args.empty() || args.size() > 2) return usage("text classify PROCESS-PATH [TITLE]");
  const std::string title = args.size() == 2 ? args[1] : std::string();
  // The path is first cut down to its lower-cased name without ".exe", as classify_focused_app
  // does for the focused window.
  return print_line(app_class_name(classify_app(process_name_from_path(args[0]), title)));
}

int route(const Args& args) {
  if (args.size() != 4) return usage("text route OUTPUT LANGUAGE DETECTED TEXT");
  return print_line(translation_route_name(translation_route(args[0], args[1], args[2], args[3])));
}

int language(const Args& args) {
  if (args.size() != 1) return usage("text language NAME");
  return print_line(language_code_from_name(args[0]));
}

}  // namespace

// Rebuilt on each call; lookup is exact and case-sensitive, so "Rules" gets the full usage.
int run_text_command(const Args& args) {
  const std::map<std::string, int (*)(const Args&)> subcommands = {
      {"rules", rules}, {"redact", redact},     {"classify", classify},
      {"route", route}, {"language", language},
  };
  if (args.empty()) return usage(kTextUsage);
  const auto found = subcommands.find(args[0]);
  if (found == subcommands.end()) return usage(kTextUsage);
  // The subcommand's name is dropped, so each handler counts only its own operands.
  return found->second(Args(args.begin() + 1, args.end()));
}

}  // namespace wisp::cli
