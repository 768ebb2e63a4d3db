#include "keystore/api_key.h"

#include <fmt/format.h>

#include "base/unicode_text.h"
#include "lib/log.h"

namespace wisp {
namespace {

constexpr std::size_t kMinKeyBytes = 20;
constexpr std::size_t kMaxKeyBytes = 256;

// The message first, then the system's own description of what went wrong.
std::string with_system_error(std::string message, const std::string& system_error) {
  if (!system_error.empty()) message += ": " + system_error;
  return message;
}

std::u32string strip_nul_then_white_space(std::u32string text) {
  auto strip = [&](auto is_strippable) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_strippable(text[begin])) ++begin;
    while (end > begin && is_strippable(text[end - 1])) --end;
    text = text.substr(begin, end - begin);
  };
  strip([](char32_t c) { return c == 0; });
  strip([](char32_t c) { return is_white_space(c); });
  return text;
}

// Keeps a decoded key in a wiped buffer; the intermediate copies are wiped too.
Secret to_secret(std::u32string& scalars) {
  std::string utf8 = encode_utf8(scalars);
  Secret key(utf8);
  wipe_memory(utf8.data(), utf8.size());
  wipe_memory(scalars.data(), scalars.size() * sizeof(char32_t));
  return key;
}

std::optional<Secret> decode_utf16_blob(std::string_view blob) {
  std::u32string scalars;
  scalars.reserve(blob.size() / 2);
  for (std::size_t i = 0; i + 1 < blob.size(); i += 2) {
    const auto low = static_cast<unsigned char>(blob[i]);
    const auto high = static_cast<unsigned char>(blob[i + 1]);
    // A key is printable ASCII; surrogates and other units are rejected below anyway.
    scalars.push_back(static_cast<char32_t>(low | (high << 8)));
  }
  scalars = strip_nul_then_white_space(std::move(scalars));
  bool printable = !scalars.empty();
  for (char32_t c : scalars) printable = printable && c >= 0x20 && c <= 0x7E;
  if (!printable) {
    wipe_memory(scalars.data(), scalars.size() * sizeof(char32_t));
    return std::nullopt;
  }
  return to_secret(scalars);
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
  const std::u32string scalars = decode_utf8(key);
  const std::size_t keep = std::min<std::size_t>(4, scalars.size());
  return "\u00B7\u00B7\u00B7\u00B7" +
         encode_utf8(std::u32string_view(scalars).substr(scalars.size() - keep));
}

Status check_key_form(std::string_view trimmed_key) {
  if (trimmed_key.empty()) return fail("Enter a Groq API key.");
  bool fits = trimmed_key.size() >= kMinKeyBytes && trimmed_key.size() <= kMaxKeyBytes;
  if (fits) {
    for (char32_t c : decode_utf8(trimmed_key)) fits = fits && !is_white_space(c);
  }
  if (!fits) return fail("That doesn't look like a Groq API key.");
  return {};
}

std::optional<Secret> decode_key_blob(std::string_view blob) {
  if (blob.empty()) return std::nullopt;
  if (blob.size() % 2 == 0) {
    if (auto key = decode_utf16_blob(blob)) return key;
  }
  std::u32string scalars;
  if (!decode_utf8_strict(blob, scalars)) {
    wipe_memory(scalars.data(), scalars.size() * sizeof(char32_t));
    return std::nullopt;
  }
  scalars = strip_nul_then_white_space(std::move(scalars));
  if (scalars.empty()) return std::nullopt;
  return to_secret(scalars);
}

ApiKeyStore::ApiKeyStore(CredentialStore& store, std::filesystem::path log_folder)
    : store_(store), log_folder_(std::move(log_folder)) {}

Result<std::optional<Secret>> ApiKeyStore::read_target(std::string_view target) {
  CredentialRead read = store_.read(target);
  switch (read.kind) {
    case CredentialRead::Kind::NotFound:
      return std::optional<Secret>();
    case CredentialRead::Kind::Failed:
      return fail(
          with_system_error(fmt::format("couldn't read credential {}", target), read.error));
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
  Secret key(trim(typed.view()));
  typed.wipe();

  if (Status form = check_key_form(key.view()); !form.ok()) return fail(form.error());

  std::string blob(key.view());
  const CredentialChange written = store_.write(kKeyTarget, blob);
  wipe_memory(blob.data(), blob.size());
  if (!written.ok) {
    return fail(with_system_error(fmt::format("Credential Manager rejected target {}", kKeyTarget),
                                  written.error));
  }

  auto read_back = read_target(kKeyTarget);
  if (!read_back.ok()) return fail(read_back.error());
  if (!read_back->has_value()) {
    return fail("The API key could not be read back from Credential Manager. Nothing was kept.");
  }
  if (!(**read_back == key)) {
    // The message promises the key was not kept, so do not leave the wrong one behind.
    store_.remove(kKeyTarget);
    return fail(
        "Credential Manager returned a different API key than the one just saved. It was not "
        "kept.");
  }
  key.wipe();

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
