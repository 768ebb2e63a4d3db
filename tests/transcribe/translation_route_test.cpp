#include "transcribe/translation_route.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

// "I am fine" in Urdu script.
constexpr const char* kUrduScript =
    "\u0645\u06CC\u06BA \u0679\u06BE\u06CC\u06A9 \u06C1\u0648\u06BA";

// Output other than English is left untranslated, and so is English configured (any case) or
// detected, or neither language known. Text that mixes Latin letters with Arabic script goes to
// chat translation whatever the detected language, as does Urdu written in Latin letters.
// Arabic-script-only Urdu, Arabic, Spanish and Swedish go to audio translation.
TEST(TranslationRoute, Cases) {
  const std::string urdu_with_english = std::string(kUrduScript) + " OK";
  const struct {
    const char* output;
    const char* language;
    const char* detected;
    std::string text;
    TranslationRoute route;
  } cases[] = {
      {"Same ", "ur", "urdu", kUrduScript, TranslationRoute::Untranslated},
      {"english", "auto", "spanish", "hola", TranslationRoute::AudioTranslation},
      {"english", "auto", "english", "hello", TranslationRoute::Untranslated},
      {"english", "auto", "", "hello", TranslationRoute::Untranslated},
      {"english", "ur", "", kUrduScript, TranslationRoute::AudioTranslation},
      {"english", "ur", "", urdu_with_english, TranslationRoute::ChatTranslation},
      {"english", "auto", "urdu", "main theek hoon", TranslationRoute::ChatTranslation},
      {"english", "auto", "ur", kUrduScript, TranslationRoute::AudioTranslation},
      {"english", "EN", "hindi", "\u0928\u092E\u0938\u094D\u0924\u0947",
       TranslationRoute::Untranslated},
      {"english", "auto", "hindi", urdu_with_english, TranslationRoute::ChatTranslation},
      {"english", "auto", "arabic", "\u0645\u0631\u062D\u0628\u0627",
       TranslationRoute::AudioTranslation},
      {"english", "auto", "swedish", "hej", TranslationRoute::AudioTranslation},
      // A configured language other than English or Urdu changes nothing.
      {"english", "fr", "english", "hello", TranslationRoute::Untranslated},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(translation_route(c.output, c.language, c.detected, c.text), c.route)
        << c.output << " / " << c.language << " / " << c.detected << " / " << c.text;
  }
}

// has_mixed_script needs both an ASCII letter and a character from the Arabic ranges. The loop
// tries characters at the edges of those ranges.
TEST(TranslationRoute, MixedScript) {
  EXPECT_FALSE(has_mixed_script(""));
  EXPECT_FALSE(has_mixed_script("plain words"));
  EXPECT_FALSE(has_mixed_script(kUrduScript));
  EXPECT_FALSE(has_mixed_script("\u00E9 \u0645"));  // é is not an ASCII letter
  for (const char* arabic :
       {"\u0600", "\u06FF", "\u0750", "\u08A0", "\uFB50", "\uFDFF", "\uFE70", "\uFEFF"}) {
    EXPECT_TRUE(has_mixed_script(std::string("x ") + arabic)) << arabic;
  }
  EXPECT_FALSE(has_mixed_script("x \u0780"));  // Thaana, just past the Arabic supplement
}

// A detected language wins and becomes a code when it is a known name. Otherwise a configured code
// is used. With neither, or with a configured name that is not a code, the label is "unknown".
TEST(TranslationRoute, LanguageLabel) {
  EXPECT_EQ(language_label("auto", "swedish"), "swedish");
  EXPECT_EQ(language_label("fr", "English"), "en");
  EXPECT_EQ(language_label("ur", ""), "ur");
  EXPECT_EQ(language_label("auto", ""), "unknown");
  EXPECT_EQ(language_label("english", ""), "unknown");
}

TEST(TranslationRoute, Names) {
  EXPECT_EQ(translation_route_name(TranslationRoute::Untranslated), "Untranslated");
  EXPECT_EQ(translation_route_name(TranslationRoute::AudioTranslation), "AudioTranslation");
  EXPECT_EQ(translation_route_name(TranslationRoute::ChatTranslation), "ChatTranslation");
}

}  // namespace
}  // namespace wisp
