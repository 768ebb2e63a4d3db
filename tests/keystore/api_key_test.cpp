/*
 * Tests for the API key rules and the key store. The pure functions come first: the key-form
 * check, decoding of stored blobs, the hint and the status JSON. The fixture tests then drive
 * ApiKeyStore against an in-memory credential store and a temporary folder. They inject write,
 * read and remove errors through the store's fields and check the returned messages and what is
 * left in its items.
 */
#include "keystore/api_key.h"

#include <gtest/gtest.h>

#include "support/memory_credential_store.h"
#include "support/temp_folder.h"
#include "support/utf16le.h"

namespace wisp {
namespace {

using test::MemoryCredentialStore;
using test::TempFolder;
using test::utf16le;
using namespace std::literals;

// Twenty-four characters, above the twenty-byte minimum; its last four, WXYZ, are what the hint
// shows.
const std::string kKey = "gsk_0123456789abcdefWXYZ";

// Both limits are tried from each side: 19 and 257 are refused, while 20 and 256 pass. A
// twenty-byte non-ASCII key passes like twenty ASCII ones, so the lower limit is met by bytes.
// White space inside the key is refused rather than trimmed.
TEST(KeyForm, LengthAndWhiteSpaceRules) {
  const struct {
    std::string key;
    const char* error;
  } cases[] = {
      {"", "Enter a Groq API key."},
      {std::string(19, 'k'), "That doesn't look like a Groq API key."},
      {std::string(20, 'k'), nullptr},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", nullptr},
      {std::string(256, 'k'), nullptr},
      {std::string(257, 'k'), "That doesn't look like a Groq API key."},
      {"gsk_0123456789\xC2\xA0"
       "abcdefgh",
       "That doesn't look like a Groq API key."},
      {"gsk_0123456789 abcdefgh", "That doesn't look like a Groq API key."},
  };
  for (const auto& c : cases) {
    const Status status = check_key_form(c.key);
    if (c.error) {
      EXPECT_EQ(status.error(), c.error) << c.key;
    } else {
      EXPECT_TRUE(status.ok()) << c.key;
    }
  }
}

// A blob decodes whether it holds UTF-16LE or UTF-8 text. Surrounding white space and NULs are
// dropped, and a blob that leaves nothing is no key. An even length alone does not make a blob
// UTF-16: "\0abc" yields "abc".
TEST(KeyBlob, DecodesUtf16AndUtf8) {
  const struct {
    std::string blob;
    std::optional<std::string> key;
  } cases[] = {
      {"", std::nullopt},
      {kKey, kKey},
      {utf16le(u"gsk_abcdefghijklmnop\u0000"sv), "gsk_abcdefghijklmnop"},
      {utf16le(u"\u0000 gsk_abc \u0000"sv), "gsk_abc"},
      {" \t" + kKey + "\n", kKey},
      {std::string("\0\0", 2), std::nullopt},
      {"\xFF\xFE\xFD", std::nullopt},  // odd length, not UTF-8
      {std::string("\0", 1) + "abc", "abc"},
  };
  for (const auto& c : cases) {
    const auto key = decode_key_blob(c.blob);
    // Stops at the first case whose presence differs, before anything is dereferenced.
    ASSERT_EQ(key.has_value(), c.key.has_value()) << c.blob;
    if (key) {
      EXPECT_EQ(key->view(), *c.key);
    }
  }
}

// The hint is four middle dots followed by the key's last four characters, or by the whole key if
// it is shorter than that.
TEST(KeyStatusRecord, HintAndJsonShape) {
  EXPECT_EQ(key_hint(kKey), "\u00B7\u00B7\u00B7\u00B7WXYZ");
  EXPECT_EQ(key_hint("ab"),
            "\u00B7\u00B7\u00B7\u00B7"
            "ab");
  KeyStatus status;
  EXPECT_EQ(key_status_json(status).dump(),
            R"({"configured":false,"hint":null,"error":null,"builtin":false})");
  status.configured = true;
  status.hint = key_hint(kKey);
  EXPECT_EQ(key_status_json(status).dump(),
            "{\"configured\":true,\"hint\":\"\u00B7\u00B7\u00B7\u00B7WXYZ\",\"error\":null,"
            "\"builtin\":false}");
}

// Members are built in declaration order, so credentials and folder exist before store is given
// them.
class ApiKeyStoreTest : public testing::Test {
 protected:
  MemoryCredentialStore credentials;
  TempFolder folder;
  ApiKeyStore store{credentials, folder.path()};
};

// The trimmed key is what reaches the credential store. The log records the event but not the
// key's digits.
TEST_F(ApiKeyStoreTest, StoresTheTrimmedKeyAndReportsItsHint) {
  testing::internal::CaptureStderr();
  const auto status = store.store_api_key(Secret("  " + kKey + "\n"));
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(credentials.items.at(std::string(kKeyTarget)), kKey);
  EXPECT_EQ(status->hint, key_hint(kKey));
  const std::string log = TempFolder::read(folder / "wisp.log");
  EXPECT_NE(log.find("Groq API key stored"), std::string::npos);
  EXPECT_EQ(log.find("0123456789"), std::string::npos);
}

// Every failed save leaves the store without the key, as the messages promise.
TEST_F(ApiKeyStoreTest, StoreFailuresKeepNothing) {
  // White space alone trims to nothing, so it gets the same message as an empty key.
  EXPECT_EQ(store.store_api_key(Secret("   ")).error(), "Enter a Groq API key.");

  credentials.write_error = "access denied";
  EXPECT_EQ(store.store_api_key(Secret(kKey)).error(),
            "The desktop keyring rejected target com.wisp.dictation/groq-api-key: access denied");
  // Cleared so that the read-back cases below can write.
  credentials.write_error.reset();

  const struct {
    std::optional<std::string> read_error, read_override;
    const char* message;
  } after_write[] = {
      {std::nullopt, "",
       "The API key could not be read back from the desktop keyring. Nothing was kept."},
      {std::nullopt, "gsk_somethingelse0123456",
       "The desktop keyring returned a different API key than the one just saved. It was not "
       "kept."},
      {"timed out", std::nullopt,
       "couldn't read com.wisp.dictation/groq-api-key from the desktop keyring: timed out"},
  };
  for (const auto& c : after_write) {
    credentials.items[std::string(kKeyTarget)] = "gsk_the_previous_key_00000";
    credentials.read_error = c.read_error;
    credentials.read_override = c.read_override;
    EXPECT_EQ(store.store_api_key(Secret(kKey)).error(), c.message);
    EXPECT_FALSE(credentials.items.contains(std::string(kKeyTarget))) << c.message;
  }
}

// Trimming or storing would turn such bytes into U+FFFD: the key is refused as typed.
TEST_F(ApiKeyStoreTest, AKeyThatIsNotUtf8IsRefusedUnaltered) {
  // Each input is invalid at its end, its start or inside surrounding spaces, so trimming cannot
  // drop the bad bytes.
  for (const std::string& typed : {kKey + "\xFF", "\xC3" + kKey, " " + kKey + "\xED\xA0\x80 "}) {
    EXPECT_EQ(store.store_api_key(Secret(typed)).error(), kNotUtf8Key);
  }
  EXPECT_TRUE(credentials.items.empty());
}

// A UTF-16 blob under the earliest target is rewritten as UTF-8 under the current target. The
// earliest copy is left in place.
TEST_F(ApiKeyStoreTest, MovesAKeyFromTheEarliestTarget) {
  credentials.items[std::string(kEarliestKeyTarget)] = utf16le(u"gsk_fromtheoldversion1\u0000"sv);
  const KeyStatus status = store.api_key_status();
  EXPECT_TRUE(status.configured);
  EXPECT_EQ(status.hint, "\u00B7\u00B7\u00B7\u00B7ion1");
  EXPECT_EQ(credentials.items.at(std::string(kKeyTarget)), "gsk_fromtheoldversion1");
  EXPECT_TRUE(credentials.items.contains(std::string(kEarliestKeyTarget)));
}

// A read failure is reported in the status, prefixed with the target, rather than looking like an
// absent key.
TEST_F(ApiKeyStoreTest, ReadErrorsGoIntoTheStatus) {
  credentials.read_error = "no secret service";
  const KeyStatus status = store.api_key_status();
  EXPECT_FALSE(status.configured);
  EXPECT_EQ(status.hint, std::nullopt);
  EXPECT_EQ(status.error,
            "couldn't read com.wisp.dictation/groq-api-key from the desktop keyring: no secret "
            "service");
}

// Clearing an empty store succeeds. A remove failure is reported under the current target's name.
TEST_F(ApiKeyStoreTest, ClearingRemovesAllTargetsAndToleratesAbsence) {
  EXPECT_TRUE(store.clear_api_key().ok());
  credentials.items[std::string(kKeyTarget)] = kKey;
  credentials.items[std::string(kEarlierKeyTarget)] = kKey;
  EXPECT_TRUE(store.clear_api_key().ok());
  EXPECT_TRUE(credentials.items.empty());
  credentials.remove_error = "locked";
  EXPECT_EQ(store.clear_api_key().error(),
            "couldn't delete credential com.wisp.dictation/groq-api-key: locked");
}

}  // namespace
}  // namespace wisp
