// Where the program finds the speech service, the whisper.cpp release and the
// on-device models. Each address has a build-time default (CMake cache variables
// WISP_DEFAULT_API_BASE, WISP_DEFAULT_WHISPER_ARCHIVE_URL, WISP_DEFAULT_MODEL_BASE_URL)
// and a run-time override by environment variable, read on every call:
//   WISP_API_BASE             scheme, host and optional port of the service
//   WISP_WHISPER_ARCHIVE_URL  the full address of the whisper.cpp archive
//   WISP_MODEL_BASE_URL       the folder address that model file names are appended to
// An empty variable counts as unset.
//
// Whatever an address says, requests go only to https addresses, or over plain http to
// this PC (localhost, 127.0.0.0/8, ::1): check_address() is asked before every request,
// so no variable can send the key or the audio across the network in the clear.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace wisp {

inline constexpr std::string_view kTranscriptionPath = "/openai/v1/audio/transcriptions";
inline constexpr std::string_view kTranslationPath = "/openai/v1/audio/translations";
inline constexpr std::string_view kChatPath = "/openai/v1/chat/completions";

// The service's base address, without a trailing slash.
std::string api_base();
std::string whisper_archive_url();
// The model folder's address, without a trailing slash.
std::string model_base_url();

std::string transcription_endpoint();
std::string translation_endpoint();
std::string chat_endpoint();
// model_base_url() + "/" + file name.
std::string model_url(std::string_view file_name);

// The translation endpoint on the same base as a transcription endpoint; an endpoint
// that is neither gives translation_endpoint().
std::string translation_endpoint_for(std::string_view endpoint);

// Success when `url` may be used: https, or http to a loopback host. Otherwise a
// sentence naming the refused origin and `variable`, the setting that supplied it.
Status check_address(std::string_view url, std::string_view variable);

// The address as it may appear in a log line: without a user name, password or query,
// which an overriding variable could carry. An address that does not parse gives "(an
// unreadable address)".
std::string address_for_log(std::string_view url);

inline constexpr std::string_view kApiBaseVariable = "WISP_API_BASE";
inline constexpr std::string_view kArchiveVariable = "WISP_WHISPER_ARCHIVE_URL";
inline constexpr std::string_view kModelBaseVariable = "WISP_MODEL_BASE_URL";

}  // namespace wisp
