// The user's service API key: stored in the OS secret store under the current
// target, read afresh for every use, never cached, logged or written to a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "keystore/credential_store.h"
#include "keystore/secret.h"

namespace wisp {

inline constexpr std::string_view kKeyTarget = "com.wisp.dictation/groq-api-key";
inline constexpr std::string_view kEarlierKeyTarget = "com.murmura.dictation/groq-api-key";
inline constexpr std::string_view kEarliestKeyTarget = "groq-api-key.com.murmura.dictation";

// A typed key whose bytes are not UTF-8 text is refused with this sentence.
inline constexpr std::string_view kNotUtf8Key =
    "That doesn't look like a Groq API key: it contains bytes that are not text (UTF-8).";

// What a Windows generic credential written by us carries besides the blob.
inline constexpr std::string_view kKeyComment = "Wisp Groq API key";
inline constexpr std::string_view kKeyUserName = "groq-api-key";

struct KeyStatus {
  bool configured = false;
  std::optional<std::string> hint;
  std::optional<std::string> error;
  bool builtin = false;  // there is no built-in key; always false
};

nlohmann::ordered_json key_status_json(const KeyStatus& status);

// "····" followed by the last four characters of the key (all of them when shorter).
std::string key_hint(std::string_view key);

// The form a typed key must have once trimmed: kMinKeyBytes to kMaxKeyBytes (in the .cpp),
// no white space.
// Fails with "Enter a Groq API key." or "That doesn't look like a Groq API key.".
Status check_key_form(std::string_view trimmed_key);

// Turns a stored credential blob into a key: UTF-16LE when the length is even and
// that yields printable ASCII, otherwise strict UTF-8. Empty or unusable -> none.
std::optional<Secret> decode_key_blob(std::string_view blob);

class ApiKeyStore {
 public:
  // `log_folder` is the configuration folder the log writes to.
  ApiKeyStore(CredentialStore& store, std::filesystem::path log_folder);

  // The stored key, none, or the store's error text. A key found only under an
  // earlier target is copied to the current one.
  Result<std::optional<Secret>> read_api_key();
  // Stores the typed key (this copy is wiped) and answers with the new status.
  // A failure after the write (reading back failed, found nothing or another
  // key) removes the current target again, so nothing is kept.
  Result<KeyStatus> store_api_key(Secret typed);
  KeyStatus api_key_status();
  Status clear_api_key();

 private:
  Result<std::optional<Secret>> read_target(std::string_view target);

  CredentialStore& store_;
  std::filesystem::path log_folder_;
};

}  // namespace wisp
