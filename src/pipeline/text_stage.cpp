/*
 * Runs the cleanup pass on a joined transcript. It reads the API key unless the caller says it was
 * just read and cleanup won't ask the service. It returns the text unchanged when no key is at
 * hand, and otherwise times clean_transcript and packs its outcome into the result.
 */
#include "pipeline/text_stage.h"

#include <chrono>

#include "cleanup/clean_transcript.h"

namespace wisp {

TextStageResult run_text_stage(std::string_view joined, AppClass app_class,
                               const Settings& settings, ApiKeyStore& keys,
                               const ChatCompleter& chat, bool key_just_read) {
  const CleanupSettings cleanup{settings.verbatim, settings.cleanup_enabled,
                                settings.cleanup_model};
  Result<std::optional<Secret>> key = std::optional<Secret>(Secret());
  if (!key_just_read || cleanup_asks_service(cleanup, app_class, joined)) {
    key = keys.read_api_key();
  }
  // A failed read and a store without a key both leave the text as joined, with zero cleanup time
  // and cleaned false.
  if (!key || !key->has_value()) {
    TextStageResult unchanged;
    unchanged.text = joined;
    return unchanged;
  }

  const auto start = std::chrono::steady_clock::now();
  CleanupResult cleaned = clean_transcript(joined, app_class, cleanup, key->value(), chat);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return TextStageResult{
      std::move(cleaned.text), std::move(cleaned.reason), std::move(cleaned.notice),
      cleaned.applied,
      static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count())};
}

}  // namespace wisp
