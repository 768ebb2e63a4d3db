// Background provisioning of the on-device engine: fetching the model file and the
// whisper.cpp release into the whisper folder when they are missing.
//
// Overlapping runs: at most one run works at a time in the process. A run that starts
// while another is active ends at once without touching the folder: the active run is
// already fetching what is missing, and whatever it does not cover (say, a model chosen
// meanwhile) is fetched by the next run, which the next on-device attempt starts. This
// never queues threads behind a 15-minute download, and no two runs ever write the same
// ".part" file or extract at the same time.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string_view>

namespace wisp {

// Returns at once. Unless the setting normalises to "off" or `stop` was requested, starts
// a thread named "wisp-whisper" that performs one provisioning run and ends. Its result
// is not reported (failures are logged). A stop request on `stop` (the program closing)
// abandons the run's download.
void provision_on_device(const std::filesystem::path& config_folder,
                         std::string_view offline_model_setting, std::stop_token stop = {});

enum class ProvisioningOutcome {
  TurnedOff,         // the setting is "off"
  AnotherRunActive,  // ended at once
  Failed,            // a folder, download, store or extraction step failed (logged)
  Stopped,           // a stop request ended it (or came before it); nothing half-done is kept
  Complete,          // the model and a program are present (or WISP_WHISPER_BIN is set)
};

// One provisioning run on the calling thread; what provision_on_device's thread runs.
ProvisioningOutcome run_provisioning(const std::filesystem::path& config_folder,
                                     std::string_view offline_model_setting,
                                     std::stop_token stop = {});

// Whether a run started by provision_on_device has not ended yet.
bool provisioning_active();

// Blocks until every run started by provision_on_device so far has ended: for a command
// that must not exit under a download it promised, and for tests, which must not change
// the environment or remove folders under a running download.
void wait_for_provisioning();

}  // namespace wisp
