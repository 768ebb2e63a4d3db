/*
 * Fetches what the on-device engine needs into the whisper folder: the model file first, then the
 * whisper.cpp release when no executable is found there and no override is set.
 * provision_on_device counts a run in the shared state and hands it to a detached thread, which
 * calls run_provisioning and lowers the count when it ends. run_provisioning try-locks active_run,
 * so a second concurrent run returns AnotherRunActive instead of waiting. provisioning_active and
 * wait_for_provisioning read the same count under the counting mutex, and all_ended is notified
 * when the count falls to zero.
 */
#include "offline/provision_on_device.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/thread_name.h"
#include "log/log.h"
#include "offline/download_file.h"
#include "offline/executable_search.h"
#include "offline/extract_archive.h"
#include "offline/model_file_check.h"
#include "offline/on_device_models.h"
#include "offline/whisper_folder.h"
#include "offline/whisper_override.h"
#include "settings/durable_file.h"

namespace wisp {
namespace {

// Process-wide state; never destroyed, as detached runs may outlive main().
struct ProvisioningState {
  std::mutex active_run;  // held for the whole of a run

  // Guards background_runs; all_ended is waited on with this mutex held.
  std::mutex counting;
  std::condition_variable all_ended;
  // Raised before a thread is started and lowered when that thread ends or fails to start, so it
  // never counts a run that cannot end.
  int background_runs = 0;
};

ProvisioningState& state() {
  // The pointer is initialised once even when several threads make the first call at the same
  // time, as C++ guarantees for function-local statics.
  static ProvisioningState* shared = new ProvisioningState;
  return *shared;
}

// The release archive is a few megabytes; anything far larger is not the release.
constexpr std::uint64_t kMaximumArchiveBytes = 256ull << 20;
// A fixed name inside the whisper folder, so only one run may write it at a time; run_provisioning
// holds active_run for the whole of provision.
constexpr std::string_view kArchiveDownloadName = "whisper-release.part";

// A download ended by a stop request is logged as such, not as a failure.
void log_download_failure(const std::filesystem::path& config_folder, std::string_view what,
                          const Status& status, const std::stop_token& stop) {
  // Only the stop token picks the message: any failure while a stop is pending is logged as
  // stopped.
  if (stop.stop_requested()) {
    log_info(config_folder, fmt::format("{} stopped", what));
  } else {
    log_error(config_folder, fmt::format("{} failed: {}", what, status.error()));
  }
}

// Downloads to the .part path, checks it, then renames it over the final name; true only when the
// final file is in place. A failed step is logged and gives false, and after a failed check or
// rename the .part file is removed.
bool fetch_model(const std::filesystem::path& config_folder, const std::filesystem::path& folder,
                 const std::string& file_name, const std::stop_token& stop) {
  const std::filesystem::path model_file = model_file_path(folder, file_name);
  std::error_code error;
  std::filesystem::create_directories(model_file.parent_path(), error);
  // create_directories reports an existing folder as success, so only a real failure reaches this
  // branch.
  if (error) {
    log_error(config_folder, fmt::format("on-device model folder: {}", error.message()));
    return false;
  }
  // The model gets its final name only once it is stored completely and looks like one.
  const std::filesystem::path part = model_part_path(folder, file_name);
  Status stored =
      download_to_file(model_url(file_name), kModelBaseVariable, part, kMaximumModelBytes, stop);
  if (!stored) {
    log_download_failure(config_folder, "on-device model download", stored, stop);
    return false;
  }
  // The check runs on the .part file and the rename only if it passed; either failure leaves its
  // error in stored for the block below.
  stored = check_model_file(part);
  if (stored) stored = rename_over(part, model_file);
  if (!stored) {
    std::filesystem::remove(part, error);
    log_error(config_folder, fmt::format("couldn't store {}: {}", file_name, stored.error()));
    return false;
  }
  log_info(config_folder, fmt::format("on-device model {} stored", file_name));
  return true;
}

// Downloads the release archive, unpacks it into the whisper folder, and deletes the archive
// whether or not extraction succeeded.
bool fetch_program(const std::filesystem::path& config_folder, const std::filesystem::path& folder,
                   const std::stop_token& stop) {
  const std::filesystem::path archive = folder / kArchiveDownloadName;
  Status done = download_to_file(whisper_archive_url(), kArchiveVariable, archive,
                                 kMaximumArchiveBytes, stop);
  if (!done) {
    log_download_failure(config_folder, "whisper.cpp download", done, stop);
    return false;
  }
  done = extract_archive(archive, folder);
  std::error_code ignored;
  // Removed before the extraction result is looked at, so a failed extraction leaves no archive
  // behind; a failed removal is ignored.
  std::filesystem::remove(archive, ignored);
  if (!done) {
    log_error(config_folder, fmt::format("whisper.cpp extraction failed: {}", done.error()));
    return false;
  }
  log_info(config_folder, "whisper.cpp extracted");
  return true;
}

// The model comes first, then the program, so a missing model is fetched even when a program
// exists. Each fetch is skipped when its target is already present.
ProvisioningOutcome provision(const std::filesystem::path& config_folder,
                              const OnDeviceModel& model, const std::stop_token& stop) {
  // A failure that comes while a stop is pending is reported as Stopped rather than Failed.
  const auto failed = [&stop] {
    return stop.stop_requested() ? ProvisioningOutcome::Stopped : ProvisioningOutcome::Failed;
  };
  const std::filesystem::path folder = whisper_folder(config_folder);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    log_error(config_folder, fmt::format("whisper folder: {}", error.message()));
    return ProvisioningOutcome::Failed;
  }

  // A model file that fails the check (a cached error page, a truncated copy) is fetched
  // again and replaced.
  if (!check_model_file(model_file_path(folder, *model.model_file)) &&
      !fetch_model(config_folder, folder, *model.model_file, stop)) {
    return failed();
  }

  // An executable already in the folder ends the run as Complete without the override being read.
  if (find_whisper_executable(folder)) return ProvisioningOutcome::Complete;
  // The user runs their own build (even one we cannot use): never fetch ours over it.
  if (whisper_bin_override()) return ProvisioningOutcome::Complete;
  // Checked between the two fetches, so a stop that arrives after the model step starts no program
  // download.
  if (stop.stop_requested()) return ProvisioningOutcome::Stopped;
  return fetch_program(config_folder, folder, stop) ? ProvisioningOutcome::Complete : failed();
}

// Body of the detached thread. It catches std::exception so a failing run does not end the
// process, then lowers background_runs and wakes the waiters when the count reaches zero.
void background_run(const std::filesystem::path& config_folder, const std::string& setting,
                    const std::stop_token& stop) {
  set_current_thread_name("wisp-whisper");
  try {
    run_provisioning(config_folder, setting, stop);
  } catch (const std::exception& e) {
    // Out of memory for a large model, most likely; the next attempt tries again.
    log_error(config_folder, fmt::format("on-device provisioning stopped: {}", e.what()));
  }
  ProvisioningState& shared = state();
  std::scoped_lock lock(shared.counting);
  if (--shared.background_runs == 0) shared.all_ended.notify_all();
}

}  // namespace

// The cheap checks come before the lock: an "off" setting or a pending stop returns without
// touching active_run.
ProvisioningOutcome run_provisioning(const std::filesystem::path& config_folder,
                                     std::string_view offline_model_setting, std::stop_token stop) {
  const OnDeviceModel model = on_device_model(offline_model_setting);
  if (!model.model_file) return ProvisioningOutcome::TurnedOff;
  if (stop.stop_requested()) return ProvisioningOutcome::Stopped;
  // try_to_lock makes a concurrent run return at once instead of queueing; the lock is held until
  // provision returns.
  std::unique_lock run(state().active_run, std::try_to_lock);
  if (!run.owns_lock()) return ProvisioningOutcome::AnotherRunActive;
  return provision(config_folder, model, stop);
}

// The count rises before the thread exists, so a wait_for_provisioning call made right after this
// returns already sees the run.
void provision_on_device(const std::filesystem::path& config_folder,
                         std::string_view offline_model_setting, std::stop_token stop) {
  if (!on_device_model(offline_model_setting).model_file || stop.stop_requested()) return;
  ProvisioningState& shared = state();
  {
    std::scoped_lock lock(shared.counting);
    ++shared.background_runs;
  }
  try {
    // The setting is copied into an owned string, as the string_view need not outlive this call.
    std::thread(background_run, config_folder, std::string(offline_model_setting), std::move(stop))
        .detach();
  } catch (const std::system_error& e) {
    log_error(config_folder, fmt::format("couldn't start on-device provisioning: {}", e.what()));
    std::scoped_lock lock(shared.counting);
    if (--shared.background_runs == 0) shared.all_ended.notify_all();
  }
}

bool provisioning_active() {
  ProvisioningState& shared = state();
  std::scoped_lock lock(shared.counting);
  return shared.background_runs > 0;
}

void wait_for_provisioning() {
  ProvisioningState& shared = state();
  std::unique_lock lock(shared.counting);
  // The predicate is checked before each wait, so the call returns at once when no run is counted
  // and spurious wakeups are ignored.
  shared.all_ended.wait(lock, [&] { return shared.background_runs == 0; });
}

}  // namespace wisp
