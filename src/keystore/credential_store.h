// The operating system's secret store, one generic credential per target.
// Implementations: the Windows Credential Manager (credential_store_win.cpp),
// the Secret Service on Linux (credential_store_linux.cpp), and an in-memory
// fake in tests. Calls may come from any thread; each is independent and
// bounded in time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "keystore/secret.h"

namespace wisp {

struct CredentialRead {
  enum class Kind { Found, NotFound, Failed };
  Kind kind = Kind::NotFound;
  Secret blob;        // the stored bytes when found
  std::string error;  // the system's description when failed
};

struct CredentialChange {
  bool ok = true;
  bool not_found = false;  // deleting something absent
  std::string error;       // the system's description when not ok
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  virtual CredentialRead read(std::string_view target) = 0;
  // Stores the blob under the target, replacing what was there.
  virtual CredentialChange write(std::string_view target, std::string_view blob) = 0;
  virtual CredentialChange remove(std::string_view target) = 0;
};

// The platform's store: the Credential Manager on Windows, the Secret Service on Linux.
std::unique_ptr<CredentialStore> make_system_credential_store();

}  // namespace wisp
