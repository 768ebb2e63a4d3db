// The page commands: their arguments checked before anything runs, their results as JSON.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/program.h"
#include "app/smoke.h"
#include "audio/microphone_status.h"
#include "base/json_fields.h"
#include "base/strict_json.h"
#include "dictation/app_commands.h"
#include "dictation/controller.h"
#include "insert/serial_insertion.h"
#include "log/log.h"
#include "settings/settings_file.h"
#include "settings/settings_json.h"
#include "settings/settings_repair.h"
#include "settings/settings_validation.h"

namespace wisp {

namespace {

using Json = nlohmann::ordered_json;

enum class ArgType { String, Bool, Object, OptionalString };

struct ArgumentShape {
  std::string_view name;
  ArgType type;
};

struct CommandShape {
  std::string_view name;
  std::vector<ArgumentShape> args;
};

const std::vector<CommandShape>& command_shapes() {
  static const std::vector<CommandShape> shapes = {
      {"get_settings", {}},
      {"save_settings", {{"settings", ArgType::Object}}},
      {"api_key_status", {}},
      {"set_api_key", {{"key", ArgType::String}}},
      {"clear_api_key", {}},
      {"open_groq_keys", {}},
      {"get_history", {}},
      {"delete_history_entry", {{"id", ArgType::String}}},
      {"clear_history", {}},
      {"set_hotkey_capture", {{"paused", ArgType::Bool}}},
      {"toggle_test_recording", {}},
      {"get_app_info", {}},
      {"dismiss_error", {}},
      {"get_mic_status", {}},
      {"mic_level", {}},
      {"list_microphones", {}},
      {"copy_text", {{"text", ArgType::String}}},
      {"smoke_finished", {{"ok", ArgType::Bool}, {"detail", ArgType::OptionalString}}},
  };
  return shapes;
}

std::string_view expected_phrase(ArgType type) {
  switch (type) {
    case ArgType::String: return "a string";
    case ArgType::Bool: return "true or false";
    case ArgType::Object: return "an object";
    case ArgType::OptionalString: return "a string or null";
  }
  return "";
}

bool has_type(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::String: return value.is_string();
    case ArgType::Bool: return value.is_boolean();
    case ArgType::Object: return value.is_object();
    case ArgType::OptionalString: return value.is_string() || value.is_null();
  }
  return false;
}

// Success, or the refusal naming the command and the argument.
Status check_arguments(const CommandShape& shape, const Json& args) {
  for (const ArgumentShape& arg : shape.args) {
    const auto found = args.find(arg.name);
    if (found == args.end()) {
      // The page's JSON drops an undefined value, so an optional one may be absent.
      if (arg.type == ArgType::OptionalString) continue;
      return fail(fmt::format("{}: missing argument `{}` ({})", shape.name, arg.name,
                              expected_phrase(arg.type)));
    }
    if (!has_type(*found, arg.type)) {
      return fail(fmt::format("{}: {}", shape.name,
                              wrong_json_type(arg.name, expected_phrase(arg.type), *found).error));
    }
  }
  return {};
}

Result<Json> status_to_null(const Status& status) {
  if (!status) return fail(status.error());
  return Json(nullptr);
}

// The page saves the whole record it last read, so a term that a take learned since then is
// missing from it without the user having removed it. Such terms are kept; a term that was in
// the page's copy and is gone from the record was removed by the user and stays removed.
void keep_terms_learned_since(std::vector<std::string>& saved, const std::vector<std::string>& running,
                              const std::optional<std::vector<std::string>>& page_copy) {
  if (!page_copy) return;
  for (const std::string& term : running) {
    if (saved.size() >= kMaxDictionaryEntries) return;
    if (!dictionary_holds(*page_copy, term) && !dictionary_holds(saved, term)) saved.push_back(term);
  }
}

}  // namespace

Result<std::string> Program::run_command(std::string_view name, std::string_view args_json) {
  const auto& shapes = command_shapes();
  const auto shape = std::find_if(shapes.begin(), shapes.end(),
                                 [&](const CommandShape& s) { return s.name == name; });
  if (shape == shapes.end()) return fail(fmt::format("unknown command `{}`", name));
  Json args = Json::object();
  if (!args_json.empty()) {
    Result<Json> parsed = parse_strict_json(args_json);
    if (!parsed) return fail(fmt::format("{}: the arguments aren't JSON: {}", name, parsed.error()));
    args = std::move(*parsed);
  }
  if (args.is_null()) args = Json::object();
  if (!args.is_object()) {
    return fail(fmt::format("{}: the arguments should be an object, not {}", name,
                            json_type_phrase(args)));
  }
  if (Status checked = check_arguments(*shape, args); !checked) return fail(checked.error());
  if (!app_) return fail(fmt::format("{}: Wisp is still starting.", name));
  // A command runs on a pool thread of the shell, where an escaping exception would end the
  // program; the page gets it as the command's failure instead.
  Result<Json> result = fail(std::string());
  try {
    result = dispatch(name, args);
  } catch (const std::exception& error) {
    result = fail(fmt::format("{}: {}", name, error.what()));
  }
  // A typed key must not outlive the call in the argument record. Only there: the argument
  // text it was parsed from, and the page's and the bridge's copies, are freed unwiped.
  if (name == "set_api_key") {
    std::string& key = args["key"].get_ref<std::string&>();
    std::fill(key.begin(), key.end(), '\0');
  }
  if (!result) return fail(result.error());
  return result->dump();
}

Result<Json> Program::dispatch(std::string_view name, const Json& args) {
  AppState& app = *app_;
  if (name == "get_settings") {
    return settings_to_json(app.settings.with([&](const Settings& settings) {
      dictionary_given_to_page_ = settings.dictionary;
      return settings;
    }));
  }
  if (name == "save_settings") return status_to_null(save_settings_command(args.at("settings")));
  if (name == "api_key_status") return key_status_json(keys_->api_key_status());
  if (name == "set_api_key") {
    Result<KeyStatus> stored =
        keys_->store_api_key(Secret(args.at("key").get_ref<const std::string&>()));
    if (!stored) return fail(stored.error());
    return key_status_json(*stored);
  }
  if (name == "clear_api_key") return status_to_null(keys_->clear_api_key());
  if (name == "open_groq_keys") return status_to_null(host_.open_url(kGroqKeysPage));
  if (name == "get_history") return history_json(app);
  if (name == "delete_history_entry") {
    return status_to_null(delete_history_entry(app, args.at("id").get<std::string>()));
  }
  if (name == "clear_history") return status_to_null(clear_history(app));
  if (name == "set_hotkey_capture") {
    set_hotkey_capture(*controls_, args.at("paused").get<bool>());
    return Json(nullptr);
  }
  if (name == "toggle_test_recording") {
    toggle_test_recording(app);
    return Json(nullptr);
  }
  if (name == "get_app_info") {
    const ListenerStatus listener = app.listener_status->get();
    return app_info_json(app, listener.running, listener.error);
  }
  if (name == "dismiss_error") {
    dismiss_error(app);
    return Json(nullptr);
  }
  if (name == "get_mic_status") {
    return microphone_status_json(microphone_status(*audio_, app.settings.copy().microphone));
  }
  if (name == "mic_level") return Json(mic_level(app));
  if (name == "list_microphones") return list_microphones_json(*audio_);
  if (name == "copy_text") {
    return status_to_null(copy_serially(platform_.write_clipboard,
                                        args.at("text").get_ref<const std::string&>()));
  }
  if (name == "smoke_finished") {
    if (!options_.smoke) return Json(nullptr);
    const auto detail = args.find("detail");
    const int code = write_smoke_report(
        args.at("ok").get<bool>(),
        detail != args.end() && detail->is_string() ? std::optional<std::string>(detail->get<std::string>())
                                                    : std::nullopt,
        options_.smoke_result ? options_.smoke_result->c_str() : nullptr);
    host_.exit_program(code);
    return Json(nullptr);
  }
  return fail(fmt::format("unknown command `{}`", name));
}

// Validation, the file and the running settings under one hold of the settings lock: a
// dictionary term learned by a take meanwhile is either in the record replaced here (and was
// saved before it) or is added to the new record after it, never lost between the file and
// memory.
Status Program::save_settings_command(const Json& record) {
  Result<Settings> received = settings_from_json(record);
  if (!received) return fail(received.error());
  AppState& app = *app_;
  return app.settings.with([&](Settings& current) -> Status {
    Settings next = normalise(std::move(*received));
    keep_terms_learned_since(next.dictionary, current.dictionary, dictionary_given_to_page_);
    if (Status valid = validate(next); !valid) return valid;
    const bool launch_changed = next.launch_at_startup != current.launch_at_startup;
    if (launch_changed) {
      if (Status launch = launch_->set(next.launch_at_startup); !launch) return launch;
    }
    if (Status saved = save_settings(app.config_folder, next); !saved) {
      // The save's failure is the one the page shows; a failed undo is only logged.
      if (launch_changed) {
        if (Status undone = launch_->set(current.launch_at_startup); !undone) {
          log_error(app.config_folder, fmt::format("launch at sign-in: {}", undone.error()));
        }
      }
      return saved;
    }
    controls_->set_hotkeys(next.hotkey, next.paste_hotkey);
    capture_->send(SetMicrophone{next.microphone});
    host_.set_tray_tooltip(hotkey_tooltip(next.hotkey));
    current = next;
    return {};
  });
}

}  // namespace wisp
