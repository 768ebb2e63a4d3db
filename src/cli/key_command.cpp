// wisp-cli key: the stored Groq API key's status, storing a key, removing it.
// The key is taken only from standard input, never from the command line where
// other users can read it in the process list, and is never printed: the
// status shows only its last four characters.
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "keystore/api_key.h"
#include "keystore/credential_store.h"
#include "keystore/secret.h"
#include "settings/config_folder.h"

namespace wisp::cli {
namespace {

constexpr const char* kKeyUsage = "key status | key set (key on standard input) | key clear";

// Far more than any key; a longer input is not one.
constexpr std::size_t kMaxKeyInput = 64 * 1024;

// All of standard input without one trailing line break, or none when it is too
// long. It is read into a single buffer of fixed size, unbuffered, so that no
// reallocation or stream buffer keeps a stray copy of the key.
std::optional<Secret> read_key_input() {
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::string buffer(kMaxKeyInput, '\0');
  std::size_t used = 0;
  while (used < buffer.size()) {
    const std::size_t got = std::fread(buffer.data() + used, 1, buffer.size() - used, stdin);
    if (got == 0) break;
    used += got;
  }
  const bool too_long = used == buffer.size() && std::fgetc(stdin) != EOF;

  std::string_view text(buffer.data(), used);
  if (text.ends_with("\r\n")) {
    text.remove_suffix(2);
  } else if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  std::optional<Secret> key;
  if (!too_long) key = Secret(text);
  wipe_memory(buffer.data(), buffer.size());
  return key;
}

void print_status(const KeyStatus& status) { std::cout << key_status_json(status).dump() << "\n"; }

int status(ApiKeyStore& keys, const Args& args) {
  if (!args.empty()) return usage("key status");
  // A store that cannot be read is part of the status, not a failure of the command.
  print_status(keys.api_key_status());
  return kExitOk;
}

int set(ApiKeyStore& keys, const Args& args) {
  if (!args.empty()) return usage("key set (the key is read from standard input)");
  std::optional<Secret> typed = read_key_input();
  if (!typed) return failure("That doesn't look like a Groq API key.");
  const Result<KeyStatus> stored = keys.store_api_key(std::move(*typed));
  if (!stored.ok()) return failure(stored.error());
  print_status(*stored);
  return kExitOk;
}

int clear(ApiKeyStore& keys, const Args& args) {
  if (!args.empty()) return usage("key clear");
  if (const Status cleared = keys.clear_api_key(); !cleared.ok()) return failure(cleared.error());
  return kExitOk;
}

}  // namespace

int run_key_command(const Args& args) {
  const std::map<std::string, int (*)(ApiKeyStore&, const Args&)> subcommands = {
      {"status", status},
      {"set", set},
      {"clear", clear},
  };
  if (args.empty()) return usage(kKeyUsage);
  const auto found = subcommands.find(args[0]);
  if (found == subcommands.end()) return usage(kKeyUsage);

  const std::unique_ptr<CredentialStore> store = make_system_credential_store();
  ApiKeyStore keys(*store, resolve_config_folder());
  return found->second(keys, Args(args.begin() + 1, args.end()));
}

}  // namespace wisp::cli
