// The program without its windows: start-up in its order on fake desktop parts, the page
// commands with their argument checks and results, smoke mode and launch at sign-in.
#include "app/program.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/launch_at_sign_in.h"
#include "app/smoke.h"
#include "keystore/credential_store.h"
#include "dictation/take_finisher.h"
#include "settings/settings_file.h"
#include "settings/settings_json.h"
#include "support/eventually.h"
#include "support/fake_audio_backend.h"
#include "support/memory_credential_store.h"
#include "support/recording_inserter.h"
#include "support/temp_folder.h"

namespace wisp {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using test::TempFolder;

// The key stored and read back in the key tests and checked never to reach the log.
constexpr std::string_view kKey = "gsk_abcdefghijklmnopqrstuvwxyz0123";

// The shell as start-up and the commands see it: records every call in order.
class FakeHost final : public WindowHost {
 public:
  // Events go to record, which drops them, so calls() lists only the shell calls whose order the
  // tests check.
  void emit_event(std::string_view event, std::string_view) override { record("event " + std::string(event)); }
  bool has_overlay() override { return true; }
  void hide_overlay() override {}
  void show_overlay() override {}
  void set_overlay_size(int, int) override {}
  std::optional<ScreenSize> overlay_outer_size() override { return std::nullopt; }
  void move_overlay(ScreenPoint) override {}
  std::optional<ScreenPoint> cursor_position() override { return std::nullopt; }
  std::vector<Monitor> monitors() override { return {}; }
  std::optional<Monitor> fallback_monitor() override { return std::nullopt; }
  void set_tray_tooltip(std::string_view text) override { record("tooltip " + std::string(text)); }

  // The call is recorded before the injected failure, so a failed step still shows in the call
  // list.
  Status create_windows(bool smoke) override {
    record(smoke ? "windows smoke" : "windows");
    if (windows_error) return fail(*windows_error);
    return {};
  }
  void prepare_overlay() override { record("prepare overlay"); }
  Status create_tray(std::string_view tooltip) override {
    record("tray " + std::string(tooltip));
    if (tray_error) return fail(*tray_error);
    tray = true;
    return {};
  }
  bool has_tray() override { return tray; }
  void open_settings_window() override { record("open settings"); }
  Status open_url(std::string_view url) override {
    record("open " + std::string(url));
    return {};
  }
  void exit_program(int code) override { record("exit " + std::to_string(code)); }

  // The calls other than events, in order.
  std::vector<std::string> calls() {
    // A copy taken under the same lock as record, so the test can read while the program's threads
    // are still calling.
    std::lock_guard lock(mutex_);
    return calls_;
  }
  bool called(const std::string& call) {
    const auto all = calls();
    return std::find(all.begin(), all.end(), call) != all.end();
  }

  std::optional<std::string> windows_error;
  std::optional<std::string> tray_error;
  bool tray = false;

 private:
  void record(std::string call) {
    if (call.starts_with("event ")) return;
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

struct FakeLaunch final : public LaunchAtSignIn {
  Status set(bool enabled) override {
    std::lock_guard lock(mutex);
    // An injected error refuses before anything is recorded, so changes lists only accepted calls.
    if (error) return fail(*error);
    registered = enabled;
    changes.push_back(enabled);
    return {};
  }
  std::mutex mutex;
  bool registered = false;
  std::vector<bool> changes;
  std::optional<std::string> error;
};

class NoListener final : public KeyboardListener {};

class PlainContext final : public AppContextSource {
 public:
  AppClass capture_app_context() override { return AppClass::Plain; }
};

class NoForeground final : public ForegroundWindowQuery {
 public:
  std::optional<WindowHandle> foreground_window_of_other_process() override { return std::nullopt; }
};

// One program on fakes over a fresh configuration folder ("…/com.wisp.dictation", so that the
// earlier installation's folder can sit beside it).
struct World {
  World() {
    // Under the temporary root, so a test can create the earlier installation's folder beside it.
    folder = root.path() / "com.wisp.dictation";
    std::filesystem::create_directories(folder);
    settings.offline_model = "off";
    // Matches the only device the fake backend lists, which is also its default.
    settings.microphone = "Desk Mic";
  }

  void write_settings() { ASSERT_TRUE(save_settings(folder, settings)); }

  ProgramPlatform platform() {
    ProgramPlatform p;
    // Each factory builds a fresh object; the lambdas that capture this write into World's fields,
    // so the World must outlive the program.
    p.audio = [] {
      auto backend = std::make_unique<test::FakeAudioBackend>();
      backend->add_device({.name = "Desk Mic"});
      backend->set_default("Desk Mic");
      return backend;
    };
    p.credentials = [this] { return std::make_unique<CredentialsView>(credentials); };
    p.start_listener = [this](ListenerSetup setup) {
      listener_setup = setup;
      return std::make_unique<NoListener>();
    };
    p.inserter = [] { return std::make_unique<test::RecordingInserter>(); };
    p.app_context = [] { return std::make_unique<PlainContext>(); };
    p.foreground = [] { return std::make_unique<NoForeground>(); };
    // The program owns what the factory returns, so a view forwarding to the World's FakeLaunch
    // lets the test inspect every registration.
    p.launch_at_sign_in = [this] { return std::make_unique<LaunchView>(launch); };
    p.write_clipboard = [this](std::string_view text) -> Status {
      clipboard = std::string(text);
      return {};
    };
    p.prewarm = [this](const std::filesystem::path&) { prewarmed = true; };
    // Records which offline model start-up asked to provision.
    p.provision = [this](const std::filesystem::path&, std::string_view model, std::stop_token) {
      provisioned = std::string(model);
    };
    return p;
  }

  Program& start(bool smoke = false, std::optional<std::string> smoke_result = std::nullopt) {
    program = std::make_unique<Program>(
        host, platform(),
        ProgramOptions{.config_folder = folder, .smoke = smoke, .smoke_result = smoke_result});
    program->start();
    return *program;
  }

  std::string log() { return TempFolder::read(folder / "wisp.log"); }

  // Runs a command; its JSON result, or the failure text as a JSON string with "!" first.
  json run(std::string_view command, const json& args = json::object()) {
    // A refusal becomes a JSON string starting with "!", so one comparison checks both the outcome
    // and its text.
    Result<std::string> result = program->run_command(command, args.dump());
    if (!result) return "!" + result.error();
    return json::parse(*result);
  }

  // Views that let the test keep the fakes the program owns through its factories.
  struct CredentialsView final : CredentialStore {
    explicit CredentialsView(test::MemoryCredentialStore& s) : store(s) {}
    CredentialRead read(std::string_view target) override { return store.read(target); }
    CredentialChange write(std::string_view t, std::string_view b) override { return store.write(t, b); }
    CredentialChange remove(std::string_view target) override { return store.remove(target); }
    test::MemoryCredentialStore& store;
  };
  struct LaunchView final : LaunchAtSignIn {
    explicit LaunchView(FakeLaunch& l) : launch(l) {}
    Status set(bool enabled) override { return launch.set(enabled); }
    FakeLaunch& launch;
  };

  TempFolder root;
  std::filesystem::path folder;
  Settings settings;
  FakeHost host;
  test::MemoryCredentialStore credentials;
  FakeLaunch launch;
  ListenerSetup listener_setup;
  std::string clipboard;
  bool prewarmed = false;
  std::optional<std::string> provisioned;
  // Declared last, so it is destroyed first, while the stores and fakes its factories and views
  // refer to still exist.
  std::unique_ptr<Program> program;
};

class ProgramTest : public ::testing::Test, public World {};

TEST_F(ProgramTest, StartUpRunsItsStepsInOrderAndOpensTheSettingsWithoutAKey) {
  write_settings();
  start();
  // Windows, overlay, tray, then the settings window, because no key is stored.
  EXPECT_THAT(host.calls(), ::testing::ElementsAre("windows", "prepare overlay",
                                                   "tray Wisp — hold Ctrl + Win", "open settings"));
  EXPECT_THAT(log(), HasSubstr(" info Wisp ready, hold Ctrl + Win\n"));
  EXPECT_TRUE(prewarmed);
  // Provisioning got the saved offline model setting, "off".
  EXPECT_EQ(provisioned, "off");
  // Start-up applied launch at sign-in once, with false.
  EXPECT_EQ(launch.changes, std::vector<bool>{false});
  ASSERT_TRUE(listener_setup.controls);
  EXPECT_EQ(listener_setup.controls->paste_hotkey(), settings.paste_hotkey);
  // The listener's statuses reach the windows from the first on.
  ASSERT_TRUE(listener_setup.status);
}

TEST_F(ProgramTest, TheSettingsWindowOpensUnlessBothATrayAndAKeyExist) {
  struct Case {
    bool key;
    std::optional<std::string> tray_error;
    bool opens;
  };
  // Only a stored key together with a working tray keeps the settings window closed.
  for (const Case& c : {Case{true, std::nullopt, false}, Case{false, std::nullopt, true},
                        Case{true, "no system tray is available", true}}) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " tray error " << c.tray_error.value_or("-"));
    // A fresh World per case, so each start-up sees only its own key and tray error.
    World fresh;
    if (c.key) fresh.credentials.items[std::string(kKeyTarget)] = std::string(kKey);
    fresh.host.tray_error = c.tray_error;
    fresh.start();
    EXPECT_EQ(fresh.host.called("open settings"), c.opens);
    if (c.tray_error) {
      EXPECT_THAT(fresh.log(), HasSubstr(" error tray: no system tray is available\n"));
    }
  }
}

TEST_F(ProgramTest, FailingStepsAreLoggedAndStartUpGoesOn) {
  host.windows_error = "the web engine is missing";
  launch.error = "couldn't write the autostart entry";
  start();
  EXPECT_THAT(log(), HasSubstr(" error windows: the web engine is missing\n"));
  EXPECT_THAT(log(), HasSubstr(" error startup setting: couldn't write the autostart entry\n"));
  // Both failures are logged and the later steps still run.
  EXPECT_THAT(log(), HasSubstr(" info Wisp ready, hold Ctrl + Win\n"));
  EXPECT_TRUE(host.called("prepare overlay"));
}

TEST_F(ProgramTest, TheEarlierInstallationsSettingsAreCopiedBeforeTheyAreRead) {
  // The earlier installation's folder beside the new one; no settings file is written in the new
  // folder, so the copied "de" must be what get_settings reports.
  const std::filesystem::path old = root.path() / "com.murmura.dictation";
  std::filesystem::create_directories(old);
  Settings earlier = settings;
  earlier.language = "de";
  ASSERT_TRUE(save_settings(old, earlier));
  start();
  EXPECT_THAT(log(), HasSubstr(" info copied settings from com.murmura.dictation\n"));
  EXPECT_EQ(run("get_settings")["language"], "de");
}

TEST_F(ProgramTest, APendingTakeIsRecoveredForPasteAgain) {
  root.write("com.wisp.dictation/spool/1700000000000-1/text.txt", "héllo wörld");
  start();
  // The count is in characters: the text is 11 characters but 13 bytes in UTF-8.
  EXPECT_THAT(log(), HasSubstr(" info recovered take 1700000000000-1 (11 chars) that hadn't finished pasting\n"));
  EXPECT_EQ(program->app()->last_take.copy(), "héllo wörld");
}

TEST_F(ProgramTest, APendingTakeWithOnlyAudioIsAnnounced) {
  // A spool folder with only an audio file and no text.
  root.write("com.wisp.dictation/spool/1700000000000-2/000.audio", "RIFF");
  start();
  EXPECT_THAT(log(), HasSubstr(" info recovered take 1700000000000-2 audio that hadn't been "
                               "transcribed; paste-again will retry it\n"));
}

TEST_F(ProgramTest, ArgumentsAreCheckedBeforeTheCommandRuns) {
  start();
  struct Case {
    std::string command;
    json args;
    std::string refusal;
  };
  // Each case breaks one rule: a missing argument, a wrong type, non-object arguments or an
  // unknown command name.
  const std::vector<Case> cases = {
      {"set_api_key", json::object(), "!set_api_key: missing argument `key` (a string)"},
      {"set_api_key", {{"key", 7}}, "!set_api_key: `key` should be a string, not a number"},
      {"save_settings", {{"settings", "x"}}, "!save_settings: `settings` should be an object, not a string"},
      {"delete_history_entry", {{"id", nullptr}}, "!delete_history_entry: `id` should be a string, not null"},
      {"set_hotkey_capture", {{"paused", 1}}, "!set_hotkey_capture: `paused` should be true or false, not a number"},
      {"copy_text", json::object(), "!copy_text: missing argument `text` (a string)"},
      {"smoke_finished", {{"detail", nullptr}}, "!smoke_finished: missing argument `ok` (true or false)"},
      {"smoke_finished", {{"ok", true}, {"detail", 3}}, "!smoke_finished: `detail` should be a string or null, not a number"},
      {"smoke_finished", {{"ok", "yes"}, {"detail", nullptr}}, "!smoke_finished: `ok` should be true or false, not a string"},
      {"get_settings", json::array(), "!get_settings: the arguments should be an object, not an array"},
      {"launch_rockets", json::object(), "!unknown command `launch_rockets`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.command, c.args), c.refusal) << c.command << " " << c.args;
  }
  // Nothing was stored or copied, so every refusal came before its command ran.
  EXPECT_TRUE(credentials.items.empty());
  EXPECT_EQ(clipboard, "");
}

TEST_F(ProgramTest, ResultsAreCompactJsonWithTheirKeysInOrder) {
  start();
  const Result<std::string> info = program->run_command("get_app_info", "{}");
  ASSERT_TRUE(info);
  // The exact text pins compact output and the key order.
  EXPECT_EQ(*info,
            "{\"version\":\"0.1.0\",\"listenerRunning\":false,\"listenerError\":null,"
            "\"platform\":\"linux\",\"lastError\":null}");
  // An empty argument text is accepted like an empty object.
  EXPECT_EQ(*program->run_command("get_settings", ""), settings_to_compact_text(program->app()->settings.copy()));
  EXPECT_EQ(*program->run_command("dismiss_error", "{}"), "null");
  EXPECT_EQ(run("get_history"), json::array());
  // Deleting an unknown history id returns null rather than an error.
  EXPECT_EQ(run("delete_history_entry", {{"id", "no-such-entry"}}), nullptr);
  EXPECT_EQ(run("list_microphones"), json::parse(R"([{"name":"Desk Mic","isDefault":true}])"));
  EXPECT_EQ(run("get_mic_status")["activeName"], "Desk Mic");
  EXPECT_EQ(run("mic_level"), 0.0);
  EXPECT_EQ(run("copy_text", {{"text", "copied"}}), nullptr);
  EXPECT_EQ(clipboard, "copied");
  EXPECT_EQ(run("open_groq_keys"), nullptr);
  EXPECT_TRUE(host.called("open " + std::string(kGroqKeysPage)));
  EXPECT_EQ(run("set_hotkey_capture", {{"paused", true}}), nullptr);
  EXPECT_TRUE(listener_setup.controls->paused());
}

TEST_F(ProgramTest, DismissErrorClearsTheLastError) {
  start();
  program->app()->take.with(
      [](TakeControl& take) { take.last_error = "The service is unavailable."; });
  EXPECT_EQ(run("get_app_info")["lastError"], "The service is unavailable.");
  EXPECT_EQ(run("dismiss_error"), nullptr);
  EXPECT_EQ(run("get_app_info")["lastError"], nullptr);
}

TEST_F(ProgramTest, TheKeyCommandsUseTheStore) {
  start();
  const json stored = run("set_api_key", {{"key", std::string(kKey)}});
  EXPECT_EQ(stored, json::parse(R"({"configured":true,"hint":"····0123","error":null,"builtin":false})"));
  EXPECT_EQ(credentials.items[std::string(kKeyTarget)], kKey);
  // A key of the wrong shape is refused with a message and not stored.
  EXPECT_EQ(run("set_api_key", {{"key", "short"}}), "!That doesn't look like a Groq API key.");
  EXPECT_EQ(run("clear_api_key"), nullptr);
  EXPECT_EQ(run("api_key_status")["configured"], false);
  // Neither the stored key nor any other step wrote the key into the log.
  EXPECT_THAT(log(), ::testing::Not(HasSubstr(std::string(kKey))));
}

TEST_F(ProgramTest, SaveSettingsNormalisesSavesAndPutsTheNewSettingsInForce) {
  write_settings();
  start();
  json record = settings_to_json(settings);
  // An upper-case language and a new hotkey show normalisation and that the saved record reaches
  // the listener and the tray tooltip.
  record["language"] = "EN";
  record["hotkey"] = json::parse(R"({"ctrl":true,"alt":true,"shift":false,"win":false,"key":"j"})");
  record["launchAtStartup"] = true;
  EXPECT_EQ(run("save_settings", {{"settings", record}}), nullptr);
  const Settings now = program->app()->settings.copy();
  EXPECT_EQ(now.language, "en");
  // File and memory hold the same normalised record.
  EXPECT_EQ(load_settings(folder), now);
  EXPECT_EQ(run("get_settings")["language"], "en");
  EXPECT_EQ(listener_setup.controls->dictation_hotkey(), now.hotkey);
  EXPECT_TRUE(host.called("tooltip Wisp — hold Ctrl + Alt + J"));
  EXPECT_TRUE(launch.registered);
}

TEST_F(ProgramTest, ARefusedSaveChangesNothing) {
  write_settings();
  start();
  const std::string file_before = TempFolder::read(folder / "settings.json");
  json record = settings_to_json(settings);
  // Two refusals in turn: a model that isn't offered, then a verbatim that isn't a boolean.
  record["model"] = "whisper-tiny";
  record["launchAtStartup"] = true;
  EXPECT_EQ(run("save_settings", {{"settings", record}}), "!Choose Whisper Large v3 Turbo or Whisper Large v3.");
  record = settings_to_json(settings);
  record["verbatim"] = "yes";
  EXPECT_THAT(run("save_settings", {{"settings", record}}).get<std::string>(), HasSubstr("verbatim"));
  // The file is byte-identical and launch at sign-in never switched, so each refusal came before
  // any side effect.
  EXPECT_EQ(TempFolder::read(folder / "settings.json"), file_before);
  EXPECT_EQ(program->app()->settings.copy(), settings);
  EXPECT_FALSE(launch.registered);
}

TEST_F(ProgramTest, ASaveThatCannotWriteTheFileTurnsLaunchAtSignInBack) {
  write_settings();
  start();
  // A folder where the file's temporary copy must go makes the save fail.
  std::filesystem::create_directories(folder / "settings.json.tmp" / "blocked");
  json record = settings_to_json(settings);
  record["launchAtStartup"] = true;
  EXPECT_THAT(run("save_settings", {{"settings", record}}).get<std::string>(), HasSubstr("!couldn't save settings: "));
  EXPECT_FALSE(launch.registered);
  // False from start-up, true from the save, false again when the failed write turns it back.
  EXPECT_EQ(launch.changes, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(program->app()->settings.copy().launch_at_startup);
}

TEST_F(ProgramTest, ALaunchAtSignInFailureRefusesTheSave) {
  write_settings();
  start();
  launch.error = "couldn't write the autostart entry";
  json record = settings_to_json(settings);
  record["launchAtStartup"] = true;
  record["verbatim"] = true;
  // The launch-at-sign-in error becomes the save's error, and verbatim stays off in memory and on
  // disk.
  EXPECT_EQ(run("save_settings", {{"settings", record}}), "!couldn't write the autostart entry");
  EXPECT_FALSE(program->app()->settings.copy().verbatim);
  EXPECT_FALSE(load_settings(folder).verbatim);
}

// A term learned by a take while the user saves: the file and the running settings agree.
TEST_F(ProgramTest, SavesAndDictionaryLearningKeepTheFileAndMemoryTogether) {
  write_settings();
  start();
  const std::vector<std::string> words = {"Kubernetes", "Terraform", "Grafana", "Prometheus",
                                          "Postgres", "Ansible", "Jenkins", "Kafka"};
  // A second thread learns eight terms while this thread saves eight times, so the two writers
  // interleave.
  std::thread learner([&] {
    for (const std::string& word : words) {
      learn_dictionary_terms(*program->app(), "Yes " + word + " works");
    }
  });
  for (int i = 0; i < 8; ++i) {
    json record = settings_to_json(program->app()->settings.copy());
    // Alternating verbatim makes every save change the record.
    record["verbatim"] = i % 2 == 0;
    EXPECT_EQ(run("save_settings", {{"settings", record}}), nullptr);
  }
  learner.join();
  // Had a save written its file before a learned word and put its record in force after it,
  // the file would hold the word and the running settings would not.
  EXPECT_EQ(load_settings(folder), program->app()->settings.copy());
}

// The page saves the whole record it read earlier: a term learned since then is kept, a term
// the user removed stays removed.
TEST_F(ProgramTest, ASaveFromAnEarlierReadKeepsTermsLearnedSince) {
  settings.dictionary = {"Kubernetes", "Grafana"};
  write_settings();
  start();
  json record = run("get_settings");
  learn_dictionary_terms(*program->app(), "Yes Terraform works");
  record["dictionary"] = json::array({"kubernetes"});  // Grafana removed, case changed
  record["verbatim"] = true;
  EXPECT_EQ(run("save_settings", {{"settings", record}}), nullptr);
  // The page's edit wins for the terms it had read, and Terraform, learned after the read, is
  // appended.
  const std::vector<std::string> expected = {"kubernetes", "Terraform"};
  EXPECT_EQ(program->app()->settings.copy().dictionary, expected);
  EXPECT_EQ(load_settings(folder).dictionary, expected);
  // Read again after the save, as the page does: removing the learned term now sticks.
  record = run("get_settings");
  record["dictionary"] = json::array({"kubernetes"});
  EXPECT_EQ(run("save_settings", {{"settings", record}}), nullptr);
  EXPECT_EQ(program->app()->settings.copy().dictionary, std::vector<std::string>{"kubernetes"});
}

TEST_F(ProgramTest, SmokeFinishedReportsOnlyInSmokeMode) {
  start();
  EXPECT_EQ(run("smoke_finished", {{"ok", true}, {"detail", nullptr}}), nullptr);
  // Outside smoke mode both forms succeed and nothing exits.
  EXPECT_EQ(run("smoke_finished", {{"ok", true}}), nullptr);  // the page leaves out an undefined detail
  EXPECT_FALSE(host.called("exit 0"));

  World smoke;
  const std::string result = (smoke.root.path() / "result").string();
  smoke.start(true, result);
  EXPECT_EQ(smoke.host.calls().front(), "windows smoke");
  // Failure exits with 1; the report turns CR and LF into spaces, so the detail becomes "line one
  // line two ".
  EXPECT_EQ(smoke.run("smoke_finished", {{"ok", false}, {"detail", "line one\r\nline two\n"}}), nullptr);
  EXPECT_TRUE(smoke.host.called("exit 1"));
  EXPECT_EQ(TempFolder::read(result), "FAIL line one  line two \n");

  World quiet;
  const std::string quiet_result = (quiet.root.path() / "result").string();
  quiet.start(true, quiet_result);
  EXPECT_EQ(quiet.run("smoke_finished", {{"ok", true}}), nullptr);  // the page left out an undefined detail
  EXPECT_TRUE(quiet.host.called("exit 0"));
  // With no detail the report is OK, a space and a newline, and the exit code is 0.
  EXPECT_EQ(TempFolder::read(quiet_result), "OK \n");
}

TEST_F(ProgramTest, QuitStopsTakesAndExitsWithZero) {
  start();
  program->quit();
  EXPECT_TRUE(host.called("exit 0"));
  EXPECT_TRUE(program->app()->threads.stopping());
}

TEST(Smoke, OnlyTheSingleCharacterOneTurnsItOn) {
  EXPECT_TRUE(smoke_mode_from("1"));
  // Only the exact one-character text counts; words, leading zeros and trailing spaces do not.
  for (const char* value : {"true", "01", "1 ", "", "yes"}) {
    EXPECT_FALSE(smoke_mode_from(value)) << value;
  }
  EXPECT_FALSE(smoke_mode_from(nullptr));
}

TEST(Smoke, TheReportIsOneLineAndTheExitCodeFollowsIt) {
  TempFolder folder;
  const std::string file = (folder / "result").string();
  EXPECT_EQ(write_smoke_report(true, std::string("{\"a\":1}"), file.c_str()), 0);
  EXPECT_EQ(TempFolder::read(file), "OK {\"a\":1}\n");
  EXPECT_EQ(write_smoke_report(true, std::nullopt, file.c_str()), 0);
  EXPECT_EQ(TempFolder::read(file), "OK \n");
  // A false result returns 1 and every line break in the detail becomes a space.
  EXPECT_EQ(write_smoke_report(false, std::string("a\nb\rc"), file.c_str()), 1);
  EXPECT_EQ(TempFolder::read(file), "FAIL a b c\n");
  // A null path writes nothing but still returns the exit code.
  EXPECT_EQ(write_smoke_report(false, std::nullopt, nullptr), 1);
  // A result file that cannot be written changes nothing but the file.
  EXPECT_EQ(write_smoke_report(true, std::nullopt, (folder / "missing/result").string().c_str()), 0);
}

TEST(LaunchAtSignIn, TheAutostartEntryComesAndGoes) {
  TempFolder home;
  // Saved here and restored at the end, since the test points the variable at a temporary home.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string previous = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  const std::filesystem::path entry = home / "autostart/com.wisp.dictation.desktop";
  EXPECT_EQ(autostart_entry_path(), entry);
  auto launch = make_system_launch_at_sign_in();
  ASSERT_TRUE(launch->set(true));
  const std::string text = TempFolder::read(entry);
  EXPECT_THAT(text, HasSubstr("[Desktop Entry]\nType=Application\nName=Wisp\n"));
  // The Exec line names this test binary by an absolute, quoted path.
  EXPECT_THAT(text, ::testing::ContainsRegex("\nExec=\"/.*app_tests\"\n"));
  ASSERT_TRUE(launch->set(false));
  EXPECT_FALSE(std::filesystem::exists(entry));
  // Removing an entry that no longer exists still succeeds.
  EXPECT_TRUE(launch->set(false)) << "unregistering twice is fine";
  if (saved) {
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(LaunchAtSignIn, ThePathIsQuotedForTheDesktopEntry) {
  EXPECT_THAT(autostart_entry_text("/opt/my apps/wisp"), HasSubstr("\nExec=\"/opt/my apps/wisp\"\n"));
  // Quote, dollar, backtick and backslash each gain a backslash, doubled again by the entry's own
  // escaping, and % becomes %%.
  EXPECT_THAT(autostart_entry_text("/opt/a\"b$c`d\\e%f/wisp"),
              HasSubstr(R"(
Exec="/opt/a\\"b\\$c\\`d\\\\e%%f/wisp"
)"));
  // A newline is written as backslash and n, so the path cannot add a line such as Hidden=true to
  // the entry.
  EXPECT_THAT(autostart_entry_text("/opt/x\nHidden=true/wisp"), HasSubstr("\nExec=\"/opt/x\\nHidden=true/wisp\"\n"));
}

}  // namespace
}  // namespace wisp
