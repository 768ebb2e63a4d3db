// The user-facing text and kind of a service answer that is not a success.
#pragma once

#include <string>
#include <string_view>

#include "transcribe/service_types.h"

namespace wisp {

// RateLimit for 429, Rejected for 401 and 403, Unavailable for 5xx, Other for the rest.
GroqFailureKind failure_kind_for_status(int status);

// The message for a non-2xx answer: a fixed sentence per status, with the service's
// own error message (or else the body, made one line) as the detail, cut to kDetailLimit
// characters (in the .cpp), keys masked.
std::string failure_message(int status, std::string_view body);

}  // namespace wisp
