// A libsndfile handle that closes itself, for the commands that read audio files.
#pragma once

#include <sndfile.h>

#include <memory>

namespace wisp::cli {

struct SoundFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

}  // namespace wisp::cli
