#include "keystore/api_key.h"

#include <fmt/format.h>

#include "base/unicode_text.h"
#include "keystore/key_store_texts.h"
#include "log/log.h"

namespace wisp {
namespace {

constexpr std::size_t kMinKeyBytes = 20;
constexpr std::size_t kMaxKeyBytes = 256;

// The message first, then the system's own description of what went wrong.
std::string with_system_error(std::string message, const std::string& system_error) {
  if (!system_error.empty()) message += ": " + system_error;
  return message;
}

// Here the key's text is examined in place and copied only into a Secret, so no decoded or
// trimmed temporary of this file is freed with the key still in it. That is all: the hint
// keeps the last characters in a plain string, and the copies made by the caller (a typed
// key's argument text), the credential store and the system are theirs to wipe or not.
std::string_view strip_nul_then_white_space(std::string_view text) {
  while (!text.empty() && text.front() == '\0') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return trimmed_view(text);
}

// UTF-16LE code unit `i` of the blob.
char32_t unit_at(std::string_view blob, std::size_t i) {
  const auto low = static_cast<unsigned char>(blob[2 * i]);
  const auto high = static_cast<unsigned char>(blob[2 * i + 1]);
  return static_cast<char32_t>(low | (high << 8));
}

std::optional<Secret> decode_utf16_blob(std::string_view blob) {
  std::size_t begin = 0;
  std::size_t end = blob.size() / 2;
  while (begin < end && unit_at(blob, begin) == 0) ++begin;
  while (end > begin && unit_at(blob, end - 1) == 0) --end;
  while (begin < end && is_white_space(unit_at(blob, begin))) ++begin;
  while (end > begin && is_white_space(unit_at(blob, end - 1))) --end;
  if (begin == end) return std::nullopt;
  // A key is printable ASCII; surrogates and every other unit mean this is not UTF-16.
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t unit = unit_at(blob, i);
    if (unit < 0x20 || unit > 0x7E) return std::nullopt;
  }
  Secret key;
  key.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char ascii = static_cast<char>(unit_at(blob, i));
    key.append(std::string_view(&ascii, 1));
  }
  return key;
}

// The last `count` characters of valid UTF-8 text.
std::string_view last_scalars(std::string_view text, std::size_t count) {
  std::size_t start = text.size();
  for (std::size_t taken = 0; taken < count && start > 0; ++taken) {
    --start;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  }
  return text.substr(start);
}

}  // namespace

nlohmann::ordered_json key_status_json(const KeyStatus& status) {
  nlohmann::ordered_json json;
  json["configured"] = status.configured;
  json["hint"] = status.hint ? nlohmann::ordered_json(*status.hint) : nullptr;
  json["error"] = status.error ? nlohmann::ordered_json(*status.error) : nullptr;
  json["builtin"] = status.builtin;
  return json;
}

std::string key_hint(std::string_view key) {
  return "\u00B7\u00B7\u00B7\u00B7" + std::string(last_scalars(key, 4));
}

Status check_key_form(std::string_view trimmed_key) {
  if (trimmed_key.empty()) return fail("Enter a Groq API key.");
  if (trimmed_key.size() < kMinKeyBytes || trimmed_key.size() > kMaxKeyBytes ||
      contains_white_space(trimmed_key)) {
    return fail("That doesn't look like a Groq API key.");
  }
  return {};
}

std::optional<Secret> decode_key_blob(std::string_view blob) {
  if (blob.empty()) return std::nullopt;
  if (blob.size() % 2 == 0) {
    if (auto key = decode_utf16_blob(blob)) return key;
  }
  if (!is_valid_utf8(blob)) return std::nullopt;
  const std::string_view key = strip_nul_then_white_space(blob);
  if (key.empty()) return std::nullopt;
  return Secret(key);
}

ApiKeyStore::ApiKeyStore(CredentialStore& store, std::filesystem::path log_folder)
    : store_(store), log_folder_(std::move(log_folder)) {}

Result<std::optional<Secret>> ApiKeyStore::read_target(std::string_view target) {
  CredentialRead read = store_.read(target);
  switch (read.kind) {
    case CredentialRead::Kind::NotFound:
      return std::optional<Secret>();
    case CredentialRead::Kind::Failed:
      return fail(with_system_error(read_failed_message(target), read.error));
    case CredentialRead::Kind::Found:
      break;
  }
  return decode_key_blob(read.blob.view());
}

Result<std::optional<Secret>> ApiKeyStore::read_api_key() {
  auto current = read_target(kKeyTarget);
  if (!current.ok() || current->has_value()) return current;

  for (std::string_view older : {kEarlierKeyTarget, kEarliestKeyTarget}) {
    auto found = read_target(older);
    if (!found.ok()) return found;
    if (!found->has_value()) continue;

    // Move the key to the current target; the old credential stays where it is.
    if (!store_.write(kKeyTarget, (*found)->view()).ok) return found;
    auto read_back = read_target(kKeyTarget);
    if (!read_back.ok()) return read_back;
    return found;
  }
  return std::optional<Secret>();
}

Result<KeyStatus> ApiKeyStore::store_api_key(Secret typed) {
  // Trimming or storing would alter such bytes, and the stored key would not be the typed one.
  if (!is_valid_utf8(typed.view())) return fail(std::string(kNotUtf8Key));
  Secret key(trimmed_view(typed.view()));
  typed.wipe();

  if (Status form = check_key_form(key.view()); !form.ok()) return fail(form.error());

  const CredentialChange written = store_.write(kKeyTarget, key.view());
  if (!written.ok) {
    return fail(with_system_error(store_rejected_message(kKeyTarget), written.error));
  }

  // A failed save keeps nothing: the key that was written, whatever the store
  // now holds under the target, is removed again.
  auto read_back = read_target(kKeyTarget);
  std::optional<std::string> failure;
  if (!read_back.ok()) {
    failure = read_back.error();
  } else if (!read_back->has_value()) {
    failure = not_read_back_message();
  } else if (!(**read_back == key)) {
    failure = different_key_message();
  }
  key.wipe();
  if (failure) {
    store_.remove(kKeyTarget);
    return fail(*failure);
  }

  KeyStatus status = api_key_status();
  if (!status.configured) return fail(status.error.value_or("The API key was not stored."));
  log_info(log_folder_, "Groq API key stored");
  return status;
}

KeyStatus ApiKeyStore::api_key_status() {
  KeyStatus status;
  auto key = read_api_key();
  if (!key.ok()) {
    status.error = key.error();
    return status;
  }
  if (key->has_value()) {
    status.configured = true;
    status.hint = key_hint((*key)->view());
  }
  return status;
}

Status ApiKeyStore::clear_api_key() {
  for (std::string_view target : {kKeyTarget, kEarlierKeyTarget, kEarliestKeyTarget}) {
    const CredentialChange removed = store_.remove(target);
    if (!removed.ok && !removed.not_found) {
      return fail(
          with_system_error(fmt::format("couldn't delete credential {}", target), removed.error));
    }
  }
  return {};
}

}  // namespace wisp
