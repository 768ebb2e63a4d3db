/*
 * Turns one encoded piece into a ChunkResult. The public transcribe_piece either reads the key
 * itself or takes an earlier read. With a key it calls transcribe_with_service, which transcribes
 * and then follows a translation route: the chat translates the transcript, the service translates
 * the audio, or the transcript stays as it is. When there is no key, the key store cannot be read,
 * or the service is rate limited or unavailable, the on-device engine runs instead, unless
 * shutdown was requested. Any other service failure becomes the result's error. The stop token in
 * PieceServices reaches the waits, the chat requests and the on-device run.
 */
#include "pipeline/transcribe_piece.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "base/unicode_text.h"
#include "cleanup/translate_text.h"
#include "log/log.h"
#include "offline/transcribe_on_device.h"
#include "settings/field_rules.h"
#include "transcribe/service_addresses.h"
#include "transcribe/translation_route.h"

namespace wisp {
namespace {

// Without an injected sleeper, each wait blocks on a private condition variable that nothing
// notifies. Its predicate is always false, so the wait ends only when the time runs out or `stop`
// is requested.
Sleeper sleeper_of(const PieceServices& services) {
  if (services.sleep) return services.sleep;
  return [stop = services.stop](std::chrono::milliseconds wait) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, wait, [] { return false; });
  };
}

// Only the error is set; the text, engine, language, path and tries keep their defaults.
ChunkResult failed(std::string message) {
  ChunkResult result;
  result.error = std::move(message);
  return result;
}

// The pass count is clamped into the uint8_t range, so 300 becomes 255 and -1 becomes 0.
std::uint8_t capped_tries(int passes) {
  return static_cast<std::uint8_t>(
      std::clamp(passes, 0, static_cast<int>(std::numeric_limits<std::uint8_t>::max())));
}

// The service transcript, translated into English when the route asks for it.
Result<ChunkResult, GroqFailure> transcribe_with_service(const EncodedAudio& audio,
                                                         const Settings& settings,
                                                         const Secret& key,
                                                         const std::optional<std::string>& prompt,
                                                         const PieceServices& services) {
  // The same request, with its key, model, language, prompt and stop token, is reused for the
  // audio translation below.
  const TranscriptionRequest request{
      audio.bytes, key,          transcription_endpoint(), settings.model, settings.language,
      prompt,      services.stop};
  const Sleeper sleep = sleeper_of(services);
  const ChatCompleter chat = cancellable_chat(services.chat, services.stop);
  // The report carries the outcome and the number of passes the check made; the passes feed the
  // result's tries.
  TranscriptionReport heard = transcribe_with_check(request, sleep);
  if (!heard.outcome.ok()) return fail(heard.outcome.error());
  const TranscriptionResult& transcript = heard.outcome.value();
  // An empty string stands for "not reported" when language_label and translation_route receive
  // it.
  const std::string detected = transcript.language.value_or("");
  int passes = heard.passes;

  ChunkResult result;
  result.engine = PieceEngine::Service;
  result.language = language_label(settings.language, detected);
  result.text = transcript.text;
  result.path = kTranscribePath;

  const TranslationRoute route =
      translation_route(settings.output, settings.language, detected, transcript.text);
  // When translate_text gives nothing, control falls through: this route is not Untranslated, so
  // the audio translation below is tried next.
  if (route == TranslationRoute::ChatTranslation) {
    if (std::optional<std::string> translated =
            translate_text(transcript.text, settings.cleanup_model, key, chat)) {
      result.text = std::move(*translated);
      result.path = kChatTranslationPath;
      result.tries = capped_tries(passes);
      return result;
    }
  }
  // A second service call whose passes add to the first; it runs for every route except
  // Untranslated.
  if (route != TranslationRoute::Untranslated) {
    TranscriptionReport english = translate_audio(request, sleep);
    passes += english.passes;
    // A failed audio translation fails the piece only when audio translation was the chosen route
    // or the transcript is blank, since then there is no usable text to keep.
    if (english.outcome.ok()) {
      result.text = english.outcome.value().text;
      result.path = kTranslatePath;
    } else if (route == TranslationRoute::AudioTranslation || trim(transcript.text).empty()) {
      return fail(english.outcome.error());
    }
    // Otherwise a failed translation of a mixed-language transcript keeps the transcript.
  }
  // The passes of the transcription and of any audio translation are counted together.
  result.tries = capped_tries(passes);
  return result;
}

// Only these two kinds send the piece to the device. Every other kind is reported as the piece's
// error.
bool falls_back_to_device(GroqFailureKind kind) {
  return kind == GroqFailureKind::RateLimit || kind == GroqFailureKind::Unavailable;
}

ChunkResult transcribe_on_this_pc(const std::string& service_message, const EncodedAudio& audio,
                                  const Settings& settings,
                                  const std::filesystem::path& config_folder,
                                  const std::stop_token& stop) {
  // With the on-device engine switched off, the reason the service was skipped is the whole error.
  if (normalize_on_device_model(settings.offline_model) == "off") return failed(service_message);
  Result<std::string> text =
      transcribe_on_device(config_folder, settings.offline_model, &audio, stop);
  // Both reasons are kept: why the service was not used, then why the device run failed.
  if (!text) return failed(service_message + " " + text.error());
  ChunkResult result;
  result.text = std::move(*text);
  result.engine = PieceEngine::OnDevice;
  result.language = "offline";
  result.path = kTranscribePath;
  // An on-device run is always counted as a single try.
  result.tries = 1;
  return result;
}

// Only successes are logged. A result carrying an error passes through unchanged.
ChunkResult logged(ChunkResult result, const std::filesystem::path& config_folder) {
  if (!result.error) {
    log_info(config_folder,
             fmt::format("speech language={} path={}", result.language, result.path));
  }
  return result;
}

}  // namespace

// Each request is copied before `cancel` is set, so the caller's request is left untouched.
ChatCompleter cancellable_chat(ChatCompleter chat, std::stop_token stop) {
  return [chat = std::move(chat), stop = std::move(stop)](const ChatRequest& request) {
    ChatRequest cancellable = request;
    cancellable.cancel = stop;
    return chat(cancellable);
  };
}

ChunkResult transcribe_piece(const EncodedAudio& audio, const Settings& settings, ApiKeyStore& keys,
                             const std::optional<std::string>& prompt,
                             const std::filesystem::path& config_folder,
                             const PieceServices& services) {
  // The key is read once per piece, then the overload that takes a key read does the work.
  return transcribe_piece(audio, settings, keys.read_api_key(), prompt, config_folder, services);
}

ChunkResult transcribe_piece(const EncodedAudio& audio, const Settings& settings,
                             Result<std::optional<Secret>> key,
                             const std::optional<std::string>& prompt,
                             const std::filesystem::path& config_folder,
                             const PieceServices& services) {
  std::string service_message;
  // A store that cannot be read is not fatal here: its error heads the message and the device is
  // still tried.
  if (!key) {
    service_message = key.error();
  } else if (!key->has_value()) {
    service_message = kNoKeyMessage;
  } else {
    Result<ChunkResult, GroqFailure> outcome =
        transcribe_with_service(audio, settings, key->value(), prompt, services);
    // A service success is returned and logged at once, with no device run.
    if (outcome) return logged(std::move(outcome).value(), config_folder);
    const GroqFailure& failure = outcome.error();
    // A call abandoned at shutdown is no outage: the device is not started for it.
    if (!falls_back_to_device(failure.kind) || services.stop.stop_requested()) {
      return failed(failure.message);
    }
    // This message becomes the prefix of any on-device error.
    service_message = failure.message;
  }
  return logged(
      transcribe_on_this_pc(service_message, audio, settings, config_folder, services.stop),
      config_folder);
}

}  // namespace wisp
