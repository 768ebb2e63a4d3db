// The subcommand groups of wisp-cli. Each takes the arguments after its group
// name and returns the process exit code. Results go to stdout, diagnostics and
// failure messages to stderr.
#pragma once

#include <string>
#include <vector>

namespace wisp::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

using Args = std::vector<std::string>;

int run_settings_command(const Args& args);
int run_hotkey_command(const Args& args);
int run_text_command(const Args& args);
int run_encode_command(const Args& args);
int run_key_command(const Args& args);
int run_transcribe_command(const Args& args);
int run_mics_command(const Args& args);
int run_record_command(const Args& args);
int run_dictate_command(const Args& args);
int run_paste_again_command(const Args& args);
int run_listen_command(const Args& args);
int run_insert_command(const Args& args);
int run_copy_command(const Args& args);
int run_context_command(const Args& args);

// Prints "usage: wisp-cli {text}" to stderr and returns kExitUsage.
int usage(const std::string& text);
// Prints the message as one line to stderr and returns kExitFailure.
int failure(const std::string& message);

}  // namespace wisp::cli
