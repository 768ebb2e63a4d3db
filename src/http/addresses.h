// The addresses the program sends to. Each comes from a build-time default with a run-time
// override by environment variable; an empty variable counts as unset.
//
// Whatever an address says, requests go only to https addresses, or over plain http to
// this PC (localhost, 127.0.0.0/8, ::1): check_address() is asked before every request,
// so no variable can send the key or the audio across the network in the clear.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace wisp {

// The environment variable `variable` when it is set and not empty, otherwise `fallback`.
// Read on every call.
std::string address_setting(std::string_view variable, std::string_view fallback);

std::string without_trailing_slashes(std::string address);

// Success when `url` may be used: https, or http to a loopback host. Otherwise a
// sentence naming the refused origin and `variable`, the setting that supplied it.
Status check_address(std::string_view url, std::string_view variable);

// The address as it may appear in a log line: without a user name, password or query,
// which an overriding variable could carry. An address that does not parse gives "(an
// unreadable address)".
std::string address_for_log(std::string_view url);

}  // namespace wisp
