// wisp-cli context: the focused window's program, title and app class, as the take finisher
// sees them.
#include <iostream>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "context/app_class.h"
#include "context/classify_app.h"
#include "context/focused_app.h"

namespace wisp::cli {

int run_context_command(const Args& args) {
  if (!args.empty()) return usage("context");
  const FocusedApp app = read_focused_app();
  nlohmann::ordered_json json;
  json["class"] = std::string(app_class_name(classify_focused_app(app)));
  json["process"] = process_name_from_path(app.process_path);
  json["title"] = app.title;
  std::cout << json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
  return kExitOk;
}

}  // namespace wisp::cli
