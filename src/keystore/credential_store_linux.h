// The Secret Service (org.freedesktop.secrets) as the credential store on Linux.
// Linux only; the rest of the program asks make_system_credential_store().
#pragma once

#include <chrono>
#include <memory>

#include "keystore/credential_store.h"

namespace wisp {

// How long one read, write or removal may take before it fails as unanswered.
inline constexpr std::chrono::milliseconds kSecretServiceCallLimit{5000};

// A store whose every call returns within `call_limit` (plus a short grace for
// the cancelled call to unwind), whether or not a Secret Service answers.
std::unique_ptr<CredentialStore> make_secret_service_store(std::chrono::milliseconds call_limit);

}  // namespace wisp
