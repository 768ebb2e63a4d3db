// Whether the test program was started beside the private servers of scripts/ (tests that
// need one skip without it).
#pragma once

#include <cstdlib>

namespace wisp::test {

// scripts/with_secret_service.sh: a private D-Bus session with an unlocked keyring.
inline bool in_private_secret_service() {
  return std::getenv("WISP_PRIVATE_SECRET_SERVICE") != nullptr;
}

}  // namespace wisp::test
