// The multipart body of an upload to the transcription or translation endpoint.
#pragma once

#include <string_view>
#include <vector>

#include "http/http_client.h"
#include "transcribe/service_types.h"

namespace wisp {

// An endpoint ending in "/translations" is the translation path.
bool is_translation_endpoint(std::string_view endpoint);

// The form parts in the service's order: file, model, response_format, temperature,
// then language (transcriptions with a language code only) and prompt (when given).
// A translation always asks for whisper-large-v3.
std::vector<HttpFormPart> upload_parts(const TranscriptionRequest& request);

}  // namespace wisp
