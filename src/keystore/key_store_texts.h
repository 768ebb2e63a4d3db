// The key store's sentences that name the system's secret store: the Windows
// Credential Manager there, the desktop keyring (a Secret Service) on Linux.
#pragma once

#include <string>
#include <string_view>

namespace wisp {

// Writing the credential failed: "Credential Manager rejected target {}".
std::string store_rejected_message(std::string_view target);
// Reading the credential failed: "couldn't read credential {}".
std::string read_failed_message(std::string_view target);
// After a save, reading back found nothing ("... Nothing was kept.").
std::string not_read_back_message();
// After a save, reading back found another key ("... It was not kept.").
std::string different_key_message();

}  // namespace wisp
