/*
 * Builds the multipart form for one upload. Audio starting with "fLaC" is sent as FLAC and
 * anything else as WAV, and the endpoint's suffix decides the model and whether a language part
 * may appear.
 */
#include "transcribe/multipart_upload.h"

#include "settings/field_rules.h"
#include "transcribe/language_tables.h"

namespace wisp {
namespace {

// Only the first four bytes are checked. Empty or short audio is never FLAC and falls to the WAV
// name and type.
bool is_flac(std::string_view audio) { return audio.starts_with("fLaC"); }

}  // namespace

bool is_translation_endpoint(std::string_view endpoint) {
  return endpoint.ends_with("/translations");
}

std::vector<HttpFormPart> upload_parts(const TranscriptionRequest& request) {
  const bool translation = is_translation_endpoint(request.endpoint);
  const bool flac = is_flac(request.audio);
  std::vector<HttpFormPart> parts;
  parts.push_back({"file", request.audio, flac ? "dictation.flac" : "dictation.wav",
                   flac ? "audio/flac" : "audio/wav"});
  parts.push_back({"model", translation ? std::string(kWhisperLargeV3) : request.model, "", ""});
  parts.push_back({"response_format", "verbose_json", "", ""});
  parts.push_back({"temperature", "0", "", ""});
  // The translation endpoint never gets a language part. A transcription gets one only when
  // language_request_code yields a code for the stored setting.
  if (!translation) {
    if (auto code = language_request_code(request.language)) {
      parts.push_back({"language", std::move(*code), "", ""});
    }
  }
  if (request.prompt) parts.push_back({"prompt", *request.prompt, "", ""});
  return parts;
}

}  // namespace wisp
