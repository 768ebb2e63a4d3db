/*
 * Builds the real desktop's ProgramPlatform by wiring each factory to its system implementation.
 * Each factory lambda makes a new object every time it is called.
 */
#include <thread>

#include "app/program_platform.h"
#include "audio/system_audio_backend.h"
#include "context/focused_app.h"
#include "insert/insert_text.h"
#include "insert/system_insertion.h"
#include "offline/provision_on_device.h"
#include "transcribe/groq_service.h"

namespace wisp {

ProgramPlatform system_platform() {
  ProgramPlatform platform;
  platform.audio = [] { return make_system_audio_backend(); };
  platform.credentials = [] { return make_system_credential_store(); };
  platform.start_listener = [](ListenerSetup setup) {
    return start_keyboard_listener(std::move(setup));
  };
  // DesktopInserter receives the function make_system_insertion_desktop itself, not a desktop
  // object.
  platform.inserter = []() -> std::unique_ptr<TextInserter> {
    return std::make_unique<DesktopInserter>(&make_system_insertion_desktop);
  };
  platform.app_context = [] { return make_system_app_context(); };
  platform.foreground = [] { return make_system_foreground_query(); };
  platform.launch_at_sign_in = [] { return make_system_launch_at_sign_in(); };
  platform.write_clipboard = [](std::string_view text) { return write_system_clipboard(text); };
  platform.prewarm = [](const std::filesystem::path& folder) {
    // Prewarming runs on a detached thread, so start-up does not wait for it; the folder is copied
    // into that thread.
    std::thread([folder] { prewarm_service(folder); }).detach();
  };
  // Unlike prewarm, this calls provision_on_device directly on the caller's thread, passing the
  // stop token through.
  platform.provision = [](const std::filesystem::path& folder, std::string_view model,
                          std::stop_token stop) { provision_on_device(folder, model, stop); };
  return platform;
}

}  // namespace wisp
