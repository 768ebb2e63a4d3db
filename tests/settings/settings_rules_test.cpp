/*
 * Tests the three rule passes on a Settings record. validate refuses a record with the message of
 * the first failing rule. normalise tidies what the user saves without shortening anything, so its
 * result can still fail validation. sanitise repairs what a file held by falling back to defaults
 * or cutting values to fit, and the tests require its result to pass validation and be unchanged
 * by a second sanitise. Each case builds its record by applying a small change to the defaults
 * through with.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/unicode_text.h"
#include "settings/settings_repair.h"
#include "settings/settings_validation.h"

namespace wisp {
namespace {

using Change = std::function<void(Settings&)>;

// Builds a default Settings and applies one change, so each case states only what differs from the
// defaults.
Settings with(const Change& change) {
  Settings settings;
  change(settings);
  return settings;
}

// Gives an empty string for a valid record and the error text otherwise, so a case can compare its
// expected message directly.
std::string validation_message(const Settings& settings) {
  const Status status = validate(settings);
  return status ? "" : status.error();
}

// "é" is two bytes in UTF-8.
std::string accented(std::size_t count) {
  // accented(n) holds n characters in 2n bytes, which lets the tests check that limits count
  // characters, not bytes.
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "\xC3\xA9";
  return text;
}

constexpr const char* kLanguage =
    "Language should be \"auto\" or a 2\u20133 letter code like \"en\".";
constexpr const char* kDictionaryCount = "The dictionary is limited to 200 entries.";
constexpr const char* kEntryLength = "Each dictionary entry must be 64 characters or fewer.";
constexpr const char* kCleanupModel =
    "Cleanup model should be a Groq model id such as openai/gpt-oss-20b.";

// The table also pins limits on both sides. 200 entries of 64 characters pass. 201 entries of 100
// characters report the count, not the length, so the count is checked first. 64 two-byte letters
// pass, so the limit is in characters. A microphone of 200 characters passes, and 201 fails.
TEST(SettingsValidation, FirstFailingRuleWins) {
  const struct {
    const char* name;
    Change change;
    std::string message;
  } cases[] = {
      {"defaults", [](Settings&) {}, ""},
      {"hotkey", [](Settings& s) { s.hotkey = Hotkey{.win = true}; },
       "A modifier-only hotkey needs two modifiers, for example Ctrl + Win."},
      {"hotkey before model",
       [](Settings& s) {
         // Both hotkey and model are wrong here; the hotkey message wins because the hotkey rule
         // is checked before the model rule.
         s.hotkey = Hotkey{};
         s.model = "x";
       },
       "Use at least one modifier (Ctrl, Alt, Shift, or Win)."},
      {"large v3", [](Settings& s) { s.model = "whisper-large-v3"; }, ""},
      {"model case", [](Settings& s) { s.model = "Whisper-large-v3"; },
       "Choose Whisper Large v3 Turbo or Whisper Large v3."},
      {"en", [](Settings& s) { s.language = "en"; }, ""},
      {"EN", [](Settings& s) { s.language = "EN"; }, ""},
      {"spaced en", [](Settings& s) { s.language = " en "; }, ""},
      {"eng", [](Settings& s) { s.language = "eng"; }, ""},
      {"Auto", [](Settings& s) { s.language = "Auto"; }, kLanguage},
      {"four letters", [](Settings& s) { s.language = "engl"; }, kLanguage},
      {"digit", [](Settings& s) { s.language = "e1"; }, kLanguage},
      {"200 x 64", [](Settings& s) { s.dictionary.assign(200, std::string(64, 'x')); }, ""},
      {"201 entries counted before measuring",
       [](Settings& s) { s.dictionary.assign(201, std::string(100, 'x')); }, kDictionaryCount},
      {"65 characters",
       [](Settings& s) {
         // Each entry is measured on its own; the valid first entry does not keep the second from
         // being refused.
         s.dictionary = {"ok", std::string(65, 'x')};
       },
       kEntryLength},
      {"64 two-byte letters", [](Settings& s) { s.dictionary = {accented(64)}; }, ""},
      {"65 two-byte letters", [](Settings& s) { s.dictionary = {accented(65)}; }, kEntryLength},
      {"repeated entries",
       [](Settings& s) {
         // Repeated dictionary entries are allowed.
         s.dictionary = {"Wisp", "Wisp"};
       },
       ""},
      {"200-character microphone", [](Settings& s) { s.microphone = accented(200); }, ""},
      {"201-character microphone", [](Settings& s) { s.microphone = std::string(201, 'm'); },
       "That microphone name is too long."},
      {"paste hotkey", [](Settings& s) { s.paste_hotkey = Hotkey{.ctrl = true, .key = "F5"}; },
       "\"F5\" can't be used as the hotkey trigger."},
      {"offline model is never refused", [](Settings& s) { s.offline_model = "huge"; }, ""},
      {"output case", [](Settings& s) { s.output = "Same"; },
       "Output should be English (translate) or Same as spoken."},
      {"qwen", [](Settings& s) { s.cleanup_model = "qwen/qwen3.6-27b"; }, ""},
      {"80 characters", [](Settings& s) { s.cleanup_model = std::string(80, 'a'); }, ""},
      {"81 characters", [](Settings& s) { s.cleanup_model = std::string(81, 'a'); }, kCleanupModel},
      {"empty cleanup model", [](Settings& s) { s.cleanup_model = ""; }, kCleanupModel},
      {"space inside", [](Settings& s) { s.cleanup_model = "openai/gpt oss"; }, kCleanupModel},
      {"space around", [](Settings& s) { s.cleanup_model = " openai/gpt-oss-20b"; }, kCleanupModel},
  };
  for (const auto& c : cases) EXPECT_EQ(validation_message(with(c.change)), c.message) << c.name;
}

TEST(SettingsNormalise, TidiesWhatTheUserSaves) {
  const Settings saved = normalise(with([](Settings& s) {
    s.model = "  whisper-large-v3 ";
    s.language = " EN ";
    s.dictionary = {"  Kubernetes ", " ", "", std::string(65, 'x')};
    // A microphone of only whitespace becomes no microphone, and a blank paste key becomes no key.
    s.microphone = "  \t ";
    s.hotkey.key = " F5 ";
    s.paste_hotkey.key = "  ";
    // SMALL ends up as small.en, so normalise maps on-device model names, not just their case.
    s.offline_model = "SMALL";
    s.output = " sAmE ";
    s.cleanup_model = " qwen/qwen3.6-27b ";
  }));
  EXPECT_EQ(saved.model, "whisper-large-v3");
  EXPECT_EQ(saved.language, "en");
  EXPECT_EQ(saved.dictionary, (std::vector<std::string>{"Kubernetes", std::string(65, 'x')}));
  EXPECT_EQ(saved.microphone, std::nullopt);
  // Keys are trimmed and lower-cased, " F5 " becoming f5.
  EXPECT_EQ(saved.hotkey.key, "f5");
  EXPECT_EQ(saved.paste_hotkey.key, std::nullopt);
  EXPECT_EQ(saved.offline_model, "small.en");
  EXPECT_EQ(saved.output, "same");
  EXPECT_EQ(saved.cleanup_model, "qwen/qwen3.6-27b");
  // Nothing is shortened: the long entry is left for validation to refuse.
  EXPECT_EQ(validation_message(saved), kEntryLength);
}

TEST(SettingsNormalise, LanguageAndOutputThenValidation) {
  const struct {
    const char* language;
    const char* stored;  // nullptr: refused
  } cases[] = {{"EN", "en"}, {"Auto", "auto"}, {"", "auto"}, {"  ", "auto"}, {"e1", nullptr}};
  for (const auto& c : cases) {
    const Settings saved = normalise(with([&](Settings& s) { s.language = c.language; }));
    EXPECT_EQ(validate(saved).ok(), c.stored != nullptr) << c.language;
    if (c.stored) {
      EXPECT_EQ(saved.language, c.stored);
    }
  }
  // Each of these, including French and an empty string, passes validation once normalised.
  for (const char* output : {"english", "French", "", "same "}) {
    EXPECT_TRUE(validate(normalise(with([&](Settings& s) { s.output = output; }))).ok()) << output;
  }
}

// Sanitise resets each field it cannot use to its default instead of refusing the record, and
// keeps valid fields exactly as written: WHISPER-LARGE-V3 becomes the default model, while " EN"
// stays " EN".
TEST(SettingsSanitise, RepairsWhatTheFileHolds) {
  const struct {
    const char* name;
    Change change;
    Change expected;
  } cases[] = {
      {"upper-case model", [](Settings& s) { s.model = "WHISPER-LARGE-V3"; }, [](Settings&) {}},
      {"large v3 stays", [](Settings& s) { s.model = "whisper-large-v3"; },
       [](Settings& s) { s.model = "whisper-large-v3"; }},
      {"language with digit", [](Settings& s) { s.language = "e1"; }, [](Settings&) {}},
      {"valid language kept as written", [](Settings& s) { s.language = " EN"; },
       [](Settings& s) { s.language = " EN"; }},
      {"bad hotkey", [](Settings& s) { s.hotkey = Hotkey{.alt = true}; }, [](Settings&) {}},
      {"bad paste hotkey", [](Settings& s) { s.paste_hotkey.key = "PageUp"; }, [](Settings&) {}},
      {"blank microphone", [](Settings& s) { s.microphone = "   "; }, [](Settings&) {}},
      {"microphone kept as written", [](Settings& s) { s.microphone = " Mic "; },
       [](Settings& s) { s.microphone = " Mic "; }},
      {"unknown on-device model", [](Settings& s) { s.offline_model = "tiny"; }, [](Settings&) {}},
      {"small", [](Settings& s) { s.offline_model = "ggml-small.en"; },
       [](Settings& s) { s.offline_model = "small.en"; }},
      {"none", [](Settings& s) { s.offline_model = "none"; },
       [](Settings& s) { s.offline_model = "off"; }},
      {"Same with spaces", [](Settings& s) { s.output = "  Same "; },
       [](Settings& s) { s.output = "same"; }},
      {"another language", [](Settings& s) { s.output = "german"; }, [](Settings&) {}},
      {"cleanup model with space", [](Settings& s) { s.cleanup_model = " x "; }, [](Settings&) {}},
      {"booleans kept",
       [](Settings& s) {
         // Booleans pass through unchanged.
         s.cleanup_enabled = false;
         s.launch_at_startup = true;
         s.history_enabled = false;
         s.verbatim = true;
       },
       [](Settings& s) {
         s.cleanup_enabled = false;
         s.launch_at_startup = true;
         s.history_enabled = false;
         s.verbatim = true;
       }},
  };
  // Some on-device model names are mapped rather than reset: ggml-small.en becomes small.en and
  // none becomes off, while tiny falls back to the default.
  for (const auto& c : cases) EXPECT_EQ(sanitise(with(c.change)), with(c.expected)) << c.name;
}

TEST(SettingsSanitise, DictionaryKeepsFirst200NonBlankEntriesCutTo64) {
  Settings loaded;
  // Every fifth entry (i = 0, 5, 10, …) is blank, leaving 200 non-blank entries out of 250, each a
  // number plus 70 two-byte letters wrapped in spaces.
  for (int i = 0; i < 250; ++i) {
    loaded.dictionary.push_back(i % 5 == 0 ? "  " : " " + std::to_string(i) + accented(70) + " ");
  }
  const Settings sanitised = sanitise(loaded);
  ASSERT_EQ(sanitised.dictionary.size(), 200u);
  // The expected values apply take_scalars(…, 64) to the trimmed text, so trimming happens before
  // the cut.
  EXPECT_EQ(sanitised.dictionary.front(), take_scalars("1" + accented(70), 64));
  EXPECT_EQ(sanitised.dictionary.back(), take_scalars("249" + accented(70), 64));
  EXPECT_TRUE(validate(sanitised).ok());
}

// Whatever the file held, the loaded record passes a save, and loading what was
// saved gives the same record back.
TEST(SettingsSanitise, ResultPassesValidationAndIsStable) {
  const struct {
    const char* name;
    Change change;
  } cases[] = {
      {"microphone of 250 characters", [](Settings& s) { s.microphone = accented(250); }},
      {"microphone of 201 characters cut at a space",
       [](Settings& s) { s.microphone = std::string(199, 'm') + "  tail"; }},
      {"dictionary entry cut where a space follows",
       [](Settings& s) { s.dictionary = {std::string(63, 'd') + " and more words"}; }},
      {"dictionary entry cut inside a run of spaces",
       [](Settings& s) { s.dictionary = {"a" + std::string(100, ' ') + "b"}; }},
      {"everything wrong at once",
       [](Settings& s) {
         // Every field breaks a rule at once: 300 entries of 65 characters exceed both the count
         // and the length limit, and the microphone is 403 characters, mostly leading spaces.
         s.hotkey = Hotkey{.alt = true};
         s.model = "x";
         s.language = "english";
         s.dictionary.assign(300, std::string(63, 'w') + " w");
         s.microphone = std::string(400, ' ') + "mic";
         s.output = "x";
         s.cleanup_model = "";
       }},
  };
  // In the cut cases, 199 m's plus two spaces and tail make 205 characters, so the 200-character
  // cut lands right after the first space; the 63 d's cut at 64 end on a space.
  for (const auto& c : cases) {
    const Settings once = sanitise(with(c.change));
    EXPECT_EQ(validation_message(once), "") << c.name;
    // A second sanitise must change nothing, so whatever the first pass cut or trimmed is already
    // in its final form.
    EXPECT_EQ(sanitise(once), once) << c.name;
  }
  // 250 two-byte letters are cut to exactly 200 characters, which is 400 bytes.
  EXPECT_EQ(sanitise(with([](Settings& s) { s.microphone = accented(250); })).microphone,
            accented(200));
}

}  // namespace
}  // namespace wisp
