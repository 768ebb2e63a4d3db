// Where the program finds the speech service: the build-time default (CMake cache variable
// WISP_DEFAULT_API_BASE) or WISP_API_BASE, the scheme, host and optional port of the
// service, read on every call (http/addresses.h says which addresses are allowed).
#pragma once

#include <string>
#include <string_view>

namespace wisp {

inline constexpr std::string_view kTranscriptionPath = "/openai/v1/audio/transcriptions";
inline constexpr std::string_view kTranslationPath = "/openai/v1/audio/translations";
inline constexpr std::string_view kChatPath = "/openai/v1/chat/completions";

inline constexpr std::string_view kApiBaseVariable = "WISP_API_BASE";

// The service's base address, without a trailing slash.
std::string api_base();

std::string transcription_endpoint();
std::string translation_endpoint();
std::string chat_endpoint();

// The translation endpoint on the same base as a transcription endpoint; an endpoint
// that is neither gives translation_endpoint().
std::string translation_endpoint_for(std::string_view endpoint);

}  // namespace wisp
