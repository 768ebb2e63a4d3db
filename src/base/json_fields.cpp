/*
 * Implements the typed JSON readers. Each one checks the value's type; on a mismatch it returns a
 * message built by wrong_json_type from the path, the expected phrase and json_type_phrase of what
 * was found. It writes `out` only once the whole value has been read.
 */
#include "base/json_fields.h"

#include <limits>

#include <fmt/format.h>

namespace wisp {

std::string json_type_phrase(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::null:
      return "null";
    case nlohmann::ordered_json::value_t::boolean:
      // A boolean is named by its value, so a message reads "should be a string, not false".
      return value.get<bool>() ? "true" : "false";
    case nlohmann::ordered_json::value_t::string:
      return "a string";
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
    case nlohmann::ordered_json::value_t::number_float:
      return "a number";
    case nlohmann::ordered_json::value_t::array:
      return "an array";
    case nlohmann::ordered_json::value_t::object:
      return "an object";
    // Reached by binary values and any type not listed above.
    default:
      return "binary data";
  }
}

Failure wrong_json_type(std::string_view path, std::string_view expected,
                        const nlohmann::ordered_json& found) {
  return fail(fmt::format("`{}` should be {}, not {}", path, expected, json_type_phrase(found)));
}

Status read_json_bool(const nlohmann::ordered_json& value, std::string_view path, bool& out) {
  if (!value.is_boolean()) return wrong_json_type(path, "true or false", value);
  out = value.get<bool>();
  return {};
}

Status read_json_string(const nlohmann::ordered_json& value, std::string_view path,
                        std::string& out) {
  if (!value.is_string()) return wrong_json_type(path, "a string", value);
  out = value.get<std::string>();
  return {};
}

Status read_json_optional_string(const nlohmann::ordered_json& value, std::string_view path,
                                 std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  if (!value.is_string()) return wrong_json_type(path, "a string or null", value);
  out = value.get<std::string>();
  return {};
}

Status read_json_string_list(const nlohmann::ordered_json& value, std::string_view path,
                             std::vector<std::string>& out) {
  if (!value.is_array()) return wrong_json_type(path, "an array of strings", value);
  // The items are filled into a local vector and moved to `out` only at the end, so a bad item
  // leaves `out` as it was.
  std::vector<std::string> items;
  items.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto& item = value[i];
    // The path names the bad item's index, for example `words[2]`.
    if (!item.is_string()) return wrong_json_type(fmt::format("{}[{}]", path, i), "a string", item);
    items.push_back(item.get<std::string>());
  }
  out = std::move(items);
  return {};
}

Status read_json_int64(const nlohmann::ordered_json& value, std::string_view path,
                       std::int64_t& out) {
  // nlohmann counts unsigned numbers as integers too, so this branch excludes them; otherwise
  // values above the int64 maximum would wrap.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    out = value.get<std::int64_t>();
    return {};
  }
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // 9223372036854775808 exceeds the limit and falls through to the error; floats never reach
    // this check.
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      out = static_cast<std::int64_t>(number);
      return {};
    }
  }
  return wrong_json_type(path, "a whole number", value);
}

nlohmann::ordered_json optional_string_json(const std::optional<std::string>& text) {
  // An empty optional becomes JSON null, the form that read_json_optional_string accepts for none.
  if (!text) return nullptr;
  return *text;
}

}  // namespace wisp
