/*
 * Builds each endpoint by appending a fixed path to the base address taken from the setting or the
 * build default.
 */
#include "transcribe/service_addresses.h"

#include "http/addresses.h"

namespace wisp {

std::string api_base() {
  return without_trailing_slashes(address_setting(kApiBaseVariable, WISP_DEFAULT_API_BASE));
}

std::string transcription_endpoint() { return api_base().append(kTranscriptionPath); }
std::string translation_endpoint() { return api_base().append(kTranslationPath); }
std::string chat_endpoint() { return api_base().append(kChatPath); }

std::string translation_endpoint_for(std::string_view endpoint) {
  if (endpoint.ends_with(kTranslationPath)) return std::string(endpoint);
  if (endpoint.ends_with(kTranscriptionPath)) {
    endpoint.remove_suffix(kTranscriptionPath.size());
    return std::string(endpoint).append(kTranslationPath);
  }
  return translation_endpoint();
}

}  // namespace wisp
