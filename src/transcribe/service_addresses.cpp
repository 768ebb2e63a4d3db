#include "transcribe/service_addresses.h"

#include <cstdlib>

namespace wisp {
namespace {

std::string from_environment(const char* variable, std::string_view fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

std::string without_trailing_slashes(std::string address) {
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

}  // namespace

std::string api_base() {
  return without_trailing_slashes(from_environment("WISP_API_BASE", WISP_DEFAULT_API_BASE));
}

std::string whisper_archive_url() {
  return from_environment("WISP_WHISPER_ARCHIVE_URL", WISP_DEFAULT_WHISPER_ARCHIVE_URL);
}

std::string model_base_url() {
  return without_trailing_slashes(
      from_environment("WISP_MODEL_BASE_URL", WISP_DEFAULT_MODEL_BASE_URL));
}

std::string transcription_endpoint() { return api_base().append(kTranscriptionPath); }
std::string translation_endpoint() { return api_base().append(kTranslationPath); }
std::string chat_endpoint() { return api_base().append(kChatPath); }

std::string model_url(std::string_view file_name) {
  return model_base_url().append("/").append(file_name);
}

std::string translation_endpoint_for(std::string_view endpoint) {
  if (endpoint.ends_with(kTranslationPath)) return std::string(endpoint);
  if (endpoint.ends_with(kTranscriptionPath)) {
    endpoint.remove_suffix(kTranscriptionPath.size());
    return std::string(endpoint).append(kTranslationPath);
  }
  return translation_endpoint();
}

}  // namespace wisp
