// The operating system services the program is built on, as factories, so that start-up and
// the commands run on the real desktop in the program and on fakes in tests.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "app/launch_at_sign_in.h"
#include "audio/audio_backend.h"
#include "base/result.h"
#include "context/app_context.h"
#include "hotkey/keyboard_listener.h"
#include "insert/target_window.h"
#include "insert/text_inserter.h"
#include "keystore/credential_store.h"

namespace wisp {

struct ProgramPlatform {
  std::function<std::unique_ptr<AudioBackend>()> audio;
  std::function<std::unique_ptr<CredentialStore>()> credentials;
  std::function<std::unique_ptr<KeyboardListener>(ListenerSetup)> start_listener;
  std::function<std::unique_ptr<TextInserter>()> inserter;
  std::function<std::unique_ptr<AppContextSource>()> app_context;
  std::function<std::unique_ptr<ForegroundWindowQuery>()> foreground;
  std::function<std::unique_ptr<LaunchAtSignIn>()> launch_at_sign_in;
  std::function<Status(std::string_view)> write_clipboard;
  // The service warm-up and the on-device provisioning run, both in the background.
  std::function<void(const std::filesystem::path&)> prewarm;
  std::function<void(const std::filesystem::path&, std::string_view, std::stop_token)> provision;
};

// The real desktop: PulseAudio or WASAPI, the Secret Service or Credential Manager, the X11
// or Win32 keyboard listener and insertion, the service and whisper.cpp.
ProgramPlatform system_platform();

}  // namespace wisp
