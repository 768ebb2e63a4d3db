/*
 * Tests that learning dictionary terms from a take's text adds each new term to the settings,
 * saves them to the settings file and logs each one, and that a failed save removes the words
 * again.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictation/take_finisher.h"
#include "dictation/take_test_app.h"
#include "settings/settings_file.h"

namespace wisp {
namespace {

using Words = std::vector<std::string>;

class DictionaryLearning : public test::TakeTest {};

TEST_F(DictionaryLearning, SavesTheNewTermsAndLogsEach) {
  app->settings.with([](Settings& settings) { settings.dictionary = {"Kubernetes"}; });
  learn_dictionary_terms(*app, "Please ask Zorbix about kubernetes and Kubernetes on Quillon");

  // "kubernetes" is not added beside the preset "Kubernetes", and new terms follow the existing
  // ones in the order they appear in the text.
  const Words expected = {"Kubernetes", "Zorbix", "Quillon"};
  EXPECT_EQ(app->settings.copy().dictionary, expected);
  EXPECT_EQ(load_settings(config.path()).dictionary, expected);
  EXPECT_TRUE(logged("info dictionary +Zorbix\n"));
  EXPECT_TRUE(logged("info dictionary +Quillon\n"));
}

TEST_F(DictionaryLearning, AFailedSaveTakesTheWordsBackOut) {
  // A directory at the settings file's path makes the save fail.
  std::filesystem::create_directories(config / "settings.json");  // cannot be replaced
  learn_dictionary_terms(*app, "ask Zorbix");

  EXPECT_TRUE(app->settings.copy().dictionary.empty());
  EXPECT_TRUE(logged("error dictionary save: couldn't save settings: "));
  EXPECT_FALSE(logged("dictionary +"));
}

}  // namespace
}  // namespace wisp
