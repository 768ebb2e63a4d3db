// The operating system's audio backend: PulseAudio on Linux, WASAPI on Windows.
#pragma once

#include <memory>

#include "audio/audio_backend.h"

namespace wisp {

std::unique_ptr<AudioBackend> make_system_audio_backend();

}  // namespace wisp
