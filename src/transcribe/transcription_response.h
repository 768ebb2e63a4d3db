// Turning the service's answer to an upload into a transcription or a failure.
#pragma once

#include "http/http_client.h"
#include "transcribe/service_types.h"

namespace wisp {

// Reads one exchange with the transcription or translation endpoint: not sent or not
// answered, unreadable body, non-2xx status, and finally the body itself, read
// leniently as a verbose transcript or, failing that, a plain one.
Result<TranscriptionResult, GroqFailure> read_transcription_response(HttpResponse response);

}  // namespace wisp
