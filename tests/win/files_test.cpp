// The configuration folder and safe file replacement against the real Windows file system,
// under a user profile whose name the ANSI code page lacks (the runner's prefix user).
#include <windows.h>

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "log/log.h"
#include "offline/child_path.h"
#include "offline/process_runner.h"
#include "settings/app_data_folder.h"
#include "settings/atomic_file.h"
#include "settings/config_folder.h"
#include "settings/durable_file.h"
#include "win_test_support.h"

namespace wisp {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for this process and the programs it starts; puts the
// earlier value back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value)
      : name_(name), previous_(test::environment(name)) {
    SetEnvironmentVariableW(name, value);
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, previous_ ? previous_->c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> previous_;
};

// The folder a program started now would use, as its own narrow main() program sees it.
std::string config_folder_of_child(const test::TempFolder& scratch) {
  const fs::path answer = scratch / L"answer.txt";
  const fs::path script =
      test::write_script(scratch / L"script.txt", {"config-folder " + path_to_utf8(answer)});
  const Result<ProcessOutput> run =
      run_process(test::child_program(), {"-m", path_for_child(script)});
  EXPECT_TRUE(run.ok()) << run.error();
  return test::read_file(answer).value_or("(no answer)");
}

TEST(AppDataFolder, IsTheUsersRoamingFolderUnderANameOutsideTheAnsiCodePage) {
  const std::optional<std::wstring> roaming = test::environment(L"APPDATA");
  ASSERT_TRUE(roaming);
  // Holds only under the runner's prefix, whose user is named outside the code page.
  ASSERT_FALSE(test::fits_ansi_code_page(*roaming)) << "run under scripts/run_wine_tests.sh";

  const std::optional<fs::path> folder = app_data_folder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->native(), *roaming);
  EXPECT_TRUE(fs::is_directory(*folder));
}

// Wine's C runtime builds a narrow-main program's wide environment without loss; Windows'
// builds it from the ANSI one, where only reading the system's block keeps the name.
TEST(ConfigFolder, ComesFromTheEnvironmentWhateverTheScript) {
  test::TempFolder scratch;
  const fs::path chosen = scratch / L"Дмитрий 用户 Ω";
  const std::wstring app_data_choice = (*app_data_folder() / L"com.wisp.dictation").native();
  const struct {
    const char* name;
    const wchar_t* value;  // MURMURA_CONFIG_DIR, or unset
    std::wstring expected;
  } cases[] = {
      {"a folder named in several scripts", chosen.c_str(), chosen.native()},
      {"set but empty", L"", app_data_choice},
      {"unset", nullptr, app_data_choice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedVariable variable(L"MURMURA_CONFIG_DIR", c.value);
    EXPECT_EQ(config_folder_of_child(scratch), wide_to_utf8(c.expected));
    EXPECT_TRUE(fs::is_directory(c.expected));
  }
}

class FileReplacement : public testing::Test {
 protected:
  // Under the profile's own non-ANSI name, as the configuration folder is.
  fs::path folder = *app_data_folder() / L"com.wisp.dictation" / L"файлы";
  fs::path target = folder / L"settings.json";

  void SetUp() override { fs::create_directories(folder); }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

TEST_F(FileReplacement, NewContentReplacesTheOldInOneStepAndNoTemporaryStays) {
  ASSERT_TRUE(replace_file_atomically(target, "first").ok());
  const Status second = replace_file_atomically(target, "{\"second\": \"Ω\"}");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(test::read_file(target), "{\"second\": \"Ω\"}");
  EXPECT_FALSE(fs::exists(temporary_file_for(target)));
}

TEST_F(FileReplacement, AFileHeldOpenByAnotherProgramStaysIntactAndTheSystemSaysWhy) {
  ASSERT_TRUE(replace_file_atomically(target, "kept").ok());
  // Another program reading the file without letting it be replaced (no FILE_SHARE_DELETE).
  const HANDLE reader = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const Status refused = replace_file_atomically(target, "lost");
  CloseHandle(reader);

  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().empty());
  EXPECT_EQ(refused.error().find("system error"), std::string::npos) << refused.error();
  EXPECT_EQ(test::read_file(target), "kept");
  // Once the reader is gone, the next save goes through.
  EXPECT_TRUE(replace_file_atomically(target, "saved").ok());
  EXPECT_EQ(test::read_file(target), "saved");
}

TEST_F(FileReplacement, WritesThatCannotStartFailWithTheSystemsReason) {
  const struct {
    const char* name;
    fs::path file;
  } cases[] = {
      {"a missing folder", folder / L"missing" / L"settings.json"},
      {"a folder in the way", folder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Status written = write_and_flush(c.file, "bytes");
    ASSERT_FALSE(written.ok());
    EXPECT_FALSE(written.error().empty());
  }
}

TEST_F(FileReplacement, TheLogIsWrittenUnderANonAnsiFolder) {
  log_info(folder, "a line \u2013 with a dash");
  const std::optional<std::string> log = test::read_file(folder / L"wisp.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("a line \u2013 with a dash"), std::string::npos) << *log;
}

}  // namespace
}  // namespace wisp
