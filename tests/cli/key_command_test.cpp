/*
 * Tests wisp-cli key set, status and clear against a secret store. The KeyCommand tests need the
 * private secret service named by WISP_PRIVATE_SECRET_SERVICE, and they clear the stored key
 * first. They check the status JSON before and after, that set reads the key only from stdin and
 * validates it before storing, and that no output or config file holds the key. The other tests
 * need no store: keys given as arguments are usage errors, and an unreachable D-Bus bus shows up
 * in the status JSON with exit 0 but fails set and clear with exit 1.
 */
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/loopback_service.h"
#include "support/run_cli.h"
#include "support/temp_folder.h"

namespace wisp {
namespace {

using test::CliRun;
using test::run_cli;
using test::TempFolder;

// Shaped like a real service key: the prefix and 52 letters and digits.
const std::string kUnconfigured =
    "{\"configured\":false,\"hint\":null,\"error\":null,\"builtin\":false}\n";
const std::string kConfigured =
    "{\"configured\":true,\"hint\":\"\u00B7\u00B7\u00B7\u00B7fXdZ\",\"error\":null,"
    "\"builtin\":false}\n";

// Walks every regular file under folder recursively and reports whether any contains needle, so
// the log and settings can be searched for the key.
bool folder_contains(const std::filesystem::path& folder, std::string_view needle) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() &&
        TempFolder::read(entry.path()).find(needle) != std::string::npos) {
      return true;
    }
  }
  return false;
}

class KeyCommand : public testing::Test {
 protected:
  void SetUp() override {
    // Writing to whatever keyring the developer's session has would clobber their key.
    if (!std::getenv("WISP_PRIVATE_SECRET_SERVICE")) {
      GTEST_SKIP() << "run under scripts/with_secret_service.sh";
    }
    // Starting from a cleared store means each test begins unconfigured; if clearing fails, the
    // test stops here.
    ASSERT_EQ(key({"clear"}).exit_code, 0);
  }

  // Prepends "key" and runs with this test's config folder.
  CliRun key(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), "key");
    return run_cli(args, input, env);
  }

  TempFolder config;
  // Members are built in declaration order, so config must stay above env for path() to be valid
  // here.
  std::map<std::string, std::string> env{{"MURMURA_CONFIG_DIR", config.path().string()}};
};

TEST_F(KeyCommand, SetStatusAndClearWithoutRevealingTheKey) {
  const CliRun before = key({"status"});
  EXPECT_EQ(before.exit_code, 0);
  EXPECT_EQ(before.out, kUnconfigured);

  // Surrounding spaces and the newline are accepted, and the output matches the plain status.
  const CliRun set = key({"set"}, "  " + test::kTestKey + "\n");
  EXPECT_EQ(set.exit_code, 0) << set.err;
  EXPECT_EQ(set.out, kConfigured);
  const CliRun status = key({"status"});
  EXPECT_EQ(status.exit_code, 0);
  EXPECT_EQ(status.out, kConfigured);

  const CliRun cleared = key({"clear"});
  EXPECT_EQ(cleared.exit_code, 0);
  EXPECT_EQ(cleared.out, "");
  EXPECT_EQ(key({"status"}).out, kUnconfigured);

  // Skips the first four characters and searches for the rest in stdout, stderr and every file
  // under the config folder. The log still records that a key was stored.
  const std::string secret_part = test::kTestKey.substr(4);
  for (const CliRun* run : {&set, &status, &cleared}) {
    EXPECT_EQ(run->out.find(secret_part), std::string::npos);
    EXPECT_EQ(run->err.find(secret_part), std::string::npos);
  }
  EXPECT_NE(TempFolder::read(config / "wisp.log").find("Groq API key stored"), std::string::npos);
  EXPECT_FALSE(folder_contains(config.path(), secret_part));
}

TEST_F(KeyCommand, SetRejectsAMissingOrMalformedKey) {
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {"", "Enter a Groq API key."},
      {" \n", "Enter a Groq API key."},
      {"gsk_tooshort\n", "That doesn't look like a Groq API key."},
      {"gsk_0123456789 abcdefghijkl\n", "That doesn't look like a Groq API key."},
      {test::kTestKey + "\n" + test::kTestKey + "\n", "That doesn't look like a Groq API key."},
      {std::string(100'000, 'k'), "That doesn't look like a Groq API key."},
      {test::kTestKey + "\xFF\n",
       "That doesn't look like a Groq API key: it contains bytes that are not text (UTF-8)."},
  };
  // Every malformed input exits 1 with nothing on stdout, including two keys on two lines, 100000
  // characters and an invalid UTF-8 byte. The final status shows none of them was stored.
  for (const auto& c : cases) {
    const CliRun run = key({"set"}, c.input);
    EXPECT_EQ(run.exit_code, 1) << c.input;
    EXPECT_EQ(run.out, "") << c.input;
    EXPECT_EQ(run.err, c.message + "\n") << c.input;
  }
  EXPECT_EQ(key({"status"}).out, kUnconfigured);
}

TEST(KeyCommandUsage, TheKeyIsNeverTakenFromTheCommandLine) {
  TempFolder config;
  const std::map<std::string, std::string> env{{"MURMURA_CONFIG_DIR", config.path().string()}};
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"key"}, {"key", "show"}, {"key", "set", test::kTestKey}, {"key", "status", "extra"}}) {
    const CliRun run = run_cli(args, {}, env);
    EXPECT_EQ(run.exit_code, 2) << args.back();
    EXPECT_NE(run.err.find("usage: wisp-cli key"), std::string::npos) << args.back();
  }
}

TEST(KeyCommandWithoutSecretService, ReportsTheStoreErrorTheWayEachCommandShould) {
  TempFolder config;
  // The session bus address points at a socket that doesn't exist, so every keyring call fails.
  const std::map<std::string, std::string> env{
      {"MURMURA_CONFIG_DIR", config.path().string()},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wisp-test-bus"}};
  const std::string cause =
      "there is no D-Bus session bus (Could not connect: No such file or directory); start Wisp "
      "inside a desktop session, where the keyring runs";

  // status reports the failure inside its JSON and still exits 0, while set and clear exit 1 with
  // their own wording around the same cause.
  const CliRun status = run_cli({"key", "status"}, {}, env);
  EXPECT_EQ(status.exit_code, 0);
  EXPECT_EQ(status.out,
            "{\"configured\":false,\"hint\":null,\"error\":\"couldn't read "
            "com.wisp.dictation/groq-api-key from the desktop keyring: " +
                cause + "\",\"builtin\":false}\n");

  const CliRun set = run_cli({"key", "set"}, test::kTestKey, env);
  EXPECT_EQ(set.exit_code, 1);
  EXPECT_EQ(set.err,
            "The desktop keyring rejected target com.wisp.dictation/groq-api-key: " + cause +
                "\n");

  const CliRun clear = run_cli({"key", "clear"}, {}, env);
  EXPECT_EQ(clear.exit_code, 1);
  EXPECT_EQ(clear.err,
            "couldn't delete credential com.wisp.dictation/groq-api-key: " + cause + "\n");
}

}  // namespace
}  // namespace wisp
