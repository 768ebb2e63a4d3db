// Reading the typed members of a record from JSON, with messages that name the
// member and say what was expected ("`hotkey.ctrl` should be true or false, not a
// string"). Each reader leaves `out` unchanged when it fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace wisp {

// "null", "a string", "a number", "an array", ... for messages.
std::string json_type_phrase(const nlohmann::ordered_json& value);

// "`{path}` should be {expected}, not {what value is}".
Failure wrong_json_type(std::string_view path, std::string_view expected,
                        const nlohmann::ordered_json& found);

Status read_json_bool(const nlohmann::ordered_json& value, std::string_view path, bool& out);
Status read_json_string(const nlohmann::ordered_json& value, std::string_view path,
                        std::string& out);
// A string, or null for none.
Status read_json_optional_string(const nlohmann::ordered_json& value, std::string_view path,
                                 std::optional<std::string>& out);
// The writing side of read_json_optional_string: the text, or null for none.
nlohmann::ordered_json optional_string_json(const std::optional<std::string>& text);

Status read_json_string_list(const nlohmann::ordered_json& value, std::string_view path,
                             std::vector<std::string>& out);
// A whole number within the signed 64-bit range (no fraction, no exponent form).
Status read_json_int64(const nlohmann::ordered_json& value, std::string_view path,
                       std::int64_t& out);

}  // namespace wisp
