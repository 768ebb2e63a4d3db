#include "http/tls_trust.h"

namespace wisp {

// Trust what Windows trusts, including certificates that administrators deploy.
bool use_native_ca_store() { return true; }

}  // namespace wisp
