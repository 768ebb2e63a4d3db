// Which certificate authorities the client trusts, per platform.
#pragma once

namespace wisp {

// True where the TLS stack must be told to use the operating system's own
// certificate store (Windows); elsewhere the library's default is the system store.
bool use_native_ca_store();

}  // namespace wisp
