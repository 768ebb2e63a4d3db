// Credentials in the Windows Credential Manager: generic credentials of the
// current user, one per target, written with the fields every credential of
// ours carries (comment, user name, local-machine persistence, no alias, no
// attributes). The calls are local and answer promptly, so they need no deadline.
#include <windows.h>
// wincred.h needs the types windows.h declares.
#include <wincred.h>

#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/win32_text.h"
#include "keystore/api_key.h"
#include "keystore/credential_store.h"

namespace wisp {
namespace {

// The system's description of an error code, e.g. "Access is denied. (os error 5)".
std::string system_message(DWORD code) {
  return fmt::format("{} (os error {})", system_error_text(code), code);
}

bool is_not_found(DWORD code) { return code == ERROR_NOT_FOUND || code == ERROR_FILE_NOT_FOUND; }

// The blob CredReadW hands us held a key: zero it before the system frees it.
struct CredentialFree {
  void operator()(CREDENTIALW* credential) const {
    if (credential->CredentialBlob) {
      SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    }
    CredFree(credential);
  }
};
using CredentialPtr = std::unique_ptr<CREDENTIALW, CredentialFree>;

class CredentialManagerStore final : public CredentialStore {
 public:
  CredentialRead read(std::string_view target) override {
    const std::wstring wide_target = utf8_to_wide(target);
    CREDENTIALW* raw = nullptr;
    CredentialRead read;
    if (!CredReadW(wide_target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
      const DWORD code = GetLastError();
      if (is_not_found(code)) return read;
      read.kind = CredentialRead::Kind::Failed;
      read.error = system_message(code);
      return read;
    }
    const CredentialPtr credential(raw);
    read.kind = CredentialRead::Kind::Found;
    read.blob = Secret(std::string_view(reinterpret_cast<const char*>(credential->CredentialBlob),
                                        credential->CredentialBlobSize));
    return read;
  }

  CredentialChange write(std::string_view target, std::string_view blob) override {
    std::wstring wide_target = utf8_to_wide(target);
    std::wstring comment = utf8_to_wide(kKeyComment);
    std::wstring user_name = utf8_to_wide(kKeyUserName);
    // CredWriteW takes a mutable blob pointer; give it a copy that we wipe afterwards.
    std::string bytes(blob);

    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = wide_target.data();
    credential.Comment = comment.data();
    credential.CredentialBlobSize = static_cast<DWORD>(bytes.size());
    credential.CredentialBlob = reinterpret_cast<BYTE*>(bytes.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    credential.AttributeCount = 0;
    credential.Attributes = nullptr;
    credential.TargetAlias = nullptr;
    credential.UserName = user_name.data();

    const bool written = CredWriteW(&credential, 0) != FALSE;
    const DWORD code = written ? ERROR_SUCCESS : GetLastError();
    SecureZeroMemory(bytes.data(), bytes.size());
    if (!written) return {false, false, system_message(code)};
    return {};
  }

  CredentialChange remove(std::string_view target) override {
    const std::wstring wide_target = utf8_to_wide(target);
    if (CredDeleteW(wide_target.c_str(), CRED_TYPE_GENERIC, 0)) return {};
    const DWORD code = GetLastError();
    return {false, is_not_found(code), system_message(code)};
  }
};

}  // namespace

std::unique_ptr<CredentialStore> make_system_credential_store() {
  return std::make_unique<CredentialManagerStore>();
}

}  // namespace wisp
