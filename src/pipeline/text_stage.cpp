#include "pipeline/text_stage.h"

#include <chrono>

#include "cleanup/clean_transcript.h"

namespace wisp {

TextStageResult run_text_stage(std::string_view joined, AppClass app_class,
                               const Settings& settings, ApiKeyStore& keys,
                               const ChatCompleter& chat) {
  const Result<std::optional<Secret>> key = keys.read_api_key();
  if (!key || !key->has_value()) {
    TextStageResult unchanged;
    unchanged.text = joined;
    return unchanged;
  }

  const auto start = std::chrono::steady_clock::now();
  const CleanupSettings cleanup{settings.verbatim, settings.cleanup_enabled,
                                settings.cleanup_model};
  CleanupResult cleaned = clean_transcript(joined, app_class, cleanup, key->value(), chat);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return TextStageResult{
      std::move(cleaned.text), std::move(cleaned.reason), std::move(cleaned.notice),
      cleaned.applied,
      static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count())};
}

}  // namespace wisp
