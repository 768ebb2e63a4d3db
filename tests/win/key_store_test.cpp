// The key store against the real Credential Manager.
#include <windows.h>
// wincred.h needs the types windows.h declares.
#include <wincred.h>

#include <gtest/gtest.h>

#include "keystore/api_key.h"
#include "keystore/credential_store.h"
#include "support/utf16le.h"
#include "win_test_support.h"

namespace wisp {
namespace {

using test::utf16le;

// A value shaped like a key, used as stored data. The hint check takes its last four characters.
const std::string kKey = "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";

// A credential as another tool writes it: other fields than ours, the blob as given.
void write_foreign_credential(std::string_view target, const std::string& blob) {
  // The target and blob are copied into locals because CREDENTIALW takes non-const pointers. They
  // live until CredWriteW returns.
  std::wstring wide_target = utf8_to_wide(target);
  std::string bytes = blob;
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = wide_target.data();
  credential.CredentialBlobSize = static_cast<DWORD>(bytes.size());
  credential.CredentialBlob = reinterpret_cast<BYTE*>(bytes.data());
  // Enterprise persistence and a foreign user name differ from what the store writes. A later
  // store write therefore shows whether it sets its own fields.
  credential.Persist = CRED_PERSIST_ENTERPRISE;
  std::wstring user = L"someone else";
  credential.UserName = user.data();
  // With flags 0, CredWriteW replaces any generic credential with the same target.
  ASSERT_TRUE(CredWriteW(&credential, 0)) << GetLastError();
}

// The defaults are the opposite of what the store writes (an alias, one attribute), so a field
// that is never read cannot pass the checks.
struct CredentialFields {
  DWORD type = 0;
  DWORD persist = 0;
  std::wstring comment, user_name;
  bool has_alias = true;
  DWORD attribute_count = 1;
};

std::optional<CredentialFields> read_fields(std::string_view target) {
  CREDENTIALW* raw = nullptr;
  // Returns nullopt when no generic credential has this target. Otherwise each string is copied
  // before CredFree releases the buffer.
  if (!CredReadW(utf8_to_wide(target).c_str(), CRED_TYPE_GENERIC, 0, &raw)) return std::nullopt;
  CredentialFields fields{raw->Type,
                          raw->Persist,
                          raw->Comment ? raw->Comment : L"",
                          raw->UserName ? raw->UserName : L"",
                          raw->TargetAlias != nullptr && *raw->TargetAlias != L'\0',
                          raw->AttributeCount};
  CredFree(raw);
  return fields;
}

// The tests write real credentials: only in a prefix of their own (the runner's), never
// in a user's Credential Manager.
bool in_private_store() { return test::environment(L"WISP_PRIVATE_CREDENTIALS").has_value(); }

class CredentialManager : public testing::Test {
 protected:
  // Skips unless the runner set WISP_PRIVATE_CREDENTIALS, then starts with no credential under any
  // of the three targets.
  void SetUp() override {
    if (!in_private_store()) GTEST_SKIP() << "run under scripts/run_wine_tests.sh";
    remove_every_target();
  }
  void TearDown() override {
    // Guarded the same way, so a skipped test never removes credentials from a user's store.
    if (in_private_store()) remove_every_target();
  }
  void remove_every_target() {
    for (std::string_view target : {kKeyTarget, kEarlierKeyTarget, kEarliestKeyTarget}) {
      // The result is ignored, since a missing target is the usual case here.
      store->remove(target);
    }
  }

  // Members are built in declaration order. The store comes before keys, which uses it, and the
  // log folder before keys takes its path.
  std::unique_ptr<CredentialStore> store = make_system_credential_store();
  test::TempFolder log_folder;
  ApiKeyStore keys{*store, log_folder.path()};
};

TEST_F(CredentialManager, BlobsRoundTripByteForByteWithOurFields) {
  std::string every_byte;
  // All 256 byte values, zero included, so any text conversion or cut at a zero byte would show.
  for (int value = 0; value < 256; ++value) every_byte.push_back(static_cast<char>(value));
  ASSERT_TRUE(store->write(kKeyTarget, every_byte).ok);

  const CredentialRead read = store->read(kKeyTarget);
  ASSERT_EQ(read.kind, CredentialRead::Kind::Found) << read.error;
  EXPECT_EQ(read.blob.view(), every_byte);

  const std::optional<CredentialFields> fields = read_fields(kKeyTarget);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(fields->persist, 2u);  // local machine
  EXPECT_EQ(fields->comment, L"Wisp Groq API key");
  EXPECT_EQ(fields->user_name, L"groq-api-key");
  EXPECT_FALSE(fields->has_alias);
  EXPECT_EQ(fields->attribute_count, 0u);

  // A second write replaces the blob.
  ASSERT_TRUE(store->write(kKeyTarget, "second").ok);
  EXPECT_EQ(store->read(kKeyTarget).blob.view(), "second");
}

TEST_F(CredentialManager, MissingCredentialsAreNotFoundNotFailures) {
  // A missing credential is reported as NotFound, not as an error.
  const CredentialRead read = store->read(kKeyTarget);
  EXPECT_EQ(read.kind, CredentialRead::Kind::NotFound) << read.error;
  // remove reports failure but marks it not_found, so absence stays distinct from a real failure.
  const CredentialChange removed = store->remove(kKeyTarget);
  EXPECT_FALSE(removed.ok);
  EXPECT_TRUE(removed.not_found) << removed.error;
}

TEST_F(CredentialManager, BlobsUpToTheSystemLimitAreKept) {
  // Windows' limit (CRED_MAX_CREDENTIAL_BLOB_SIZE; mingw's header still has an older value).
  constexpr std::size_t kSystemLimit = 5 * 512;
  ASSERT_TRUE(store->write(kKeyTarget, std::string(kSystemLimit, 'k')).ok);
  EXPECT_EQ(store->read(kKeyTarget).blob.size(), kSystemLimit);

  // Wine stores any size; Windows refuses a larger blob and keeps the credential it had.
  if (test::under_wine()) return;
  // One byte over the limit. The refusal carries the OS error code, and not_found stays false.
  const CredentialChange refused = store->write(kKeyTarget, std::string(kSystemLimit + 1, 'k'));
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(refused.not_found);
  EXPECT_NE(refused.error.find("(os error "), std::string::npos) << refused.error;
  EXPECT_EQ(store->read(kKeyTarget).blob.size(), kSystemLimit);
}

TEST_F(CredentialManager, KeysOfTheLongestFormAreStoredAndLongerOnesNeverReachTheStore) {
  // 4 + 252 = 256 characters, the longest form accepted. One more character is refused before
  // anything is written.
  const std::string longest = "gsk_" + std::string(252, 'a');
  const Result<KeyStatus> stored = keys.store_api_key(Secret(longest));
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(store->read(kKeyTarget).blob.view(), longest);

  // Clearing first lets the final NotFound show that the refused key wrote nothing.
  ASSERT_TRUE(keys.clear_api_key().ok());
  const Result<KeyStatus> refused = keys.store_api_key(Secret(longest + "a"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "That doesn't look like a Groq API key.");
  EXPECT_EQ(store->read(kKeyTarget).kind, CredentialRead::Kind::NotFound);
}

TEST_F(CredentialManager, StoreReadBackStatusAndClear) {
  // The surrounding spaces and newline are trimmed. The hint is four U+00B7 middle dots followed
  // by the key's last four characters.
  const Result<KeyStatus> stored = keys.store_api_key(Secret("  " + kKey + "\n"));
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_TRUE(stored->configured);
  EXPECT_EQ(stored->hint, "\u00B7\u00B7\u00B7\u00B7" + kKey.substr(kKey.size() - 4));
  // Stored trimmed, as UTF-8 bytes without a terminator.
  EXPECT_EQ(store->read(kKeyTarget).blob.view(), kKey);

  const Result<std::optional<Secret>> read = keys.read_api_key();
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ((*read)->view(), kKey);

  ASSERT_TRUE(keys.clear_api_key().ok());
  EXPECT_EQ(store->read(kKeyTarget).kind, CredentialRead::Kind::NotFound);
  // After clearing, the status reads as unconfigured.
  EXPECT_FALSE(keys.api_key_status().configured);
  // Clearing again, with nothing stored, succeeds.
  EXPECT_TRUE(keys.clear_api_key().ok());
}

TEST_F(CredentialManager, KeysUnderOlderTargetsAreCopiedForwardAndKept) {
  // For each older target, starting from nothing stored, asking for the status copies the key to
  // the current target with the store's own comment. The older credential is left in place.
  for (std::string_view older : {kEarlierKeyTarget, kEarliestKeyTarget}) {
    SCOPED_TRACE(older);
    remove_every_target();
    // Written as another tool would, with enterprise persistence and a foreign user name.
    write_foreign_credential(older, kKey);

    const KeyStatus status = keys.api_key_status();
    EXPECT_TRUE(status.configured) << status.error.value_or("");
    EXPECT_EQ(store->read(kKeyTarget).blob.view(), kKey);
    const std::optional<CredentialFields> fields = read_fields(kKeyTarget);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->comment, L"Wisp Groq API key");
    EXPECT_EQ(store->read(older).kind, CredentialRead::Kind::Found);
  }
}

TEST_F(CredentialManager, ReadsBlobsOtherToolsWroteAsUtf16) {
  const struct {
    const char* name;
    std::string blob;
  } cases[] = {
      {"with a trailing U+0000",
       utf16le(u"gsk_Utf16KeyWrittenByAnotherTool42") + std::string(2, '\0')},
      {"with surrounding white space", utf16le(u" gsk_Utf16KeyWrittenByAnotherTool42\r\n")},
      {"as UTF-8 with a terminator", "gsk_Utf16KeyWrittenByAnotherTool42" + std::string(1, '\0')},
  };
  // write_foreign_credential replaces the same target in each case, so no removal is needed
  // between cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_foreign_credential(kKeyTarget, c.blob);
    const Result<std::optional<Secret>> read = keys.read_api_key();
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ((*read)->view(), "gsk_Utf16KeyWrittenByAnotherTool42");
  }
}

TEST_F(CredentialManager, WithNothingStoredThereIsNoKeyAndNoError) {
  // With nothing stored, the read succeeds and yields no key.
  const Result<std::optional<Secret>> read = keys.read_api_key();
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_FALSE(read->has_value());
  const KeyStatus status = keys.api_key_status();
  EXPECT_FALSE(status.configured);
  EXPECT_FALSE(status.error.has_value());
  // Reading created nothing.
  EXPECT_EQ(store->read(kKeyTarget).kind, CredentialRead::Kind::NotFound);
}

}  // namespace
}  // namespace wisp
