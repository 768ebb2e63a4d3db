#include "http/tls_trust.h"

namespace wisp {

// libcurl on Linux reads the distribution's CA bundle by default.
bool use_native_ca_store() { return false; }

}  // namespace wisp
