#include "pipeline/transcription_prompt.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/unicode_text.h"

namespace wisp {
namespace {

const std::string kTermsOpening = "Dictation transcript. Spell these terms exactly when spoken: ";

// Repeats a character (given as UTF-8) n times.
std::string repeat(const std::string& character, std::size_t n) {
  std::string out;
  for (std::size_t k = 0; k < n; ++k) out += character;
  return out;
}

TEST(TranscriptionPrompt, TermsAndRecentTexts) {
  struct Case {
    std::vector<std::string> terms;
    std::vector<std::string> recent;
    std::optional<std::string> prompt;
  };
  const std::string long_recent = repeat("a", 70) + "  \t " + repeat("b", 80);  // 151 -> 140
  const Case cases[] = {
      {{}, {}, std::nullopt},
      {{" ", ""}, {"  ", "\n"}, std::nullopt},
      {{" Zorbix ", "", "Quillon"}, {}, kTermsOpening + "Zorbix, Quillon."},
      {{},
       {"newest  take\ttext ", "  ", "third is ignored"},
       "Recent dictation: newest take text."},
      {{"Zorbix"},
       {"new one", "old one"},
       kTermsOpening + "Zorbix. Recent dictation: new one | old one."},
      {{}, {long_recent}, "Recent dictation: " + repeat("a", 70) + " " + repeat("b", 69) + "…."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_transcription_prompt(c.terms, c.recent), c.prompt);
  }
}

TEST(TranscriptionPrompt, CapsAt800CharactersBackToASeparator) {
  // The opening and the closing "." leave this many characters for one long term.
  const std::size_t room = kPromptLimit - kTermsOpening.size() - 1;
  struct Case {
    std::string name;
    std::vector<std::string> terms;
    std::string prompt;
  };
  const Case cases[] = {
      {"exactly 800 characters", {repeat("a", room)}, kTermsOpening + repeat("a", room) + "."},
      // Characters, not bytes: "é" is two bytes.
      {"800 characters in more bytes",
       {repeat("é", room)},
       kTermsOpening + repeat("é", room) + "."},
      // Cut to 800, whose last separator is the "." at byte 20: too early to cut back to.
      {"801 characters, early separator",
       {repeat("a", room + 1)},
       kTermsOpening + repeat("a", room + 1)},
      // Cut to 800, then back to the ", " after the first term.
      {"801 characters, separator at byte 66",
       {"Alpha", repeat("a", room + 1 - 7)},
       kTermsOpening + "Alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> prompt = build_transcription_prompt(c.terms, {});
    ASSERT_TRUE(prompt);
    EXPECT_EQ(*prompt, c.prompt);
    EXPECT_LE(count_scalars(*prompt), kPromptLimit);
  }
}

}  // namespace
}  // namespace wisp
