/*
 * Windows wording of the key store's messages, each naming Credential Manager; the two that take a
 * target splice it in unchanged with fmt, and the other two are fixed sentences.
 */
#include <fmt/format.h>

#include "keystore/key_store_texts.h"

namespace wisp {

std::string store_rejected_message(std::string_view target) {
  return fmt::format("Credential Manager rejected target {}", target);
}

std::string read_failed_message(std::string_view target) {
  return fmt::format("couldn't read credential {}", target);
}

std::string not_read_back_message() {
  return "The API key could not be read back from Credential Manager. Nothing was kept.";
}

std::string different_key_message() {
  return "Credential Manager returned a different API key than the one just saved. It was not "
         "kept.";
}

}  // namespace wisp
