// An in-memory secret store for tests, with switches to make it fail.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "keystore/credential_store.h"

namespace wisp::test {

// Keeps secrets in a public map behind a mutex; read, write and remove each check their error
// switch first and, when it is set, fail without touching items. read counts every call in reads,
// failed or not, and for a target that exists returns read_override when set instead of the stored
// item, while a missing target leaves the result as constructed. Removing an absent target reports
// "not found".
class MemoryCredentialStore : public CredentialStore {
 public:
  CredentialRead read(std::string_view target) override {
    std::scoped_lock lock(mutex_);
    ++reads;
    CredentialRead result;
    if (read_error) {
      result.kind = CredentialRead::Kind::Failed;
      result.error = *read_error;
    } else if (auto found = items.find(std::string(target)); found != items.end()) {
      result.kind = CredentialRead::Kind::Found;
      result.blob = Secret(read_override.value_or(found->second));
    }
    return result;
  }
  CredentialChange write(std::string_view target, std::string_view blob) override {
    std::scoped_lock lock(mutex_);
    if (write_error) return {false, false, *write_error};
    items[std::string(target)] = std::string(blob);
    return {};
  }
  CredentialChange remove(std::string_view target) override {
    std::scoped_lock lock(mutex_);
    if (remove_error) return {false, false, *remove_error};
    if (items.erase(std::string(target)) == 0) return {false, true, "not found"};
    return {};
  }

  std::map<std::string, std::string> items;
  std::optional<std::string> read_error, write_error, remove_error;
  std::optional<std::string> read_override;  // what every read returns instead of the item
  int reads = 0;

 private:
  std::mutex mutex_;
};

}  // namespace wisp::test
