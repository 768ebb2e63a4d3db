// The Linux credential store against a real Secret Service (gnome-keyring),
// and what it answers when there is none or when it never answers.
#include <gio/gio.h>
#include <libsecret/secret.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "keystore/api_key.h"
#include "keystore/credential_store_linux.h"
#include "support/eventually.h"
#include "support/temp_folder.h"
#include "support/utf16le.h"
#include "support/private_services.h"

namespace wisp {
namespace {

using test::TempFolder;
using test::utf16le;
using namespace std::literals;

// Shaped like a real service key: the prefix and 52 letters and digits.
const std::string kRealisticKey = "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";

// Writing to whatever keyring the developer's session has would clobber their key.
void remove_every_target(CredentialStore& store) {
  for (std::string_view target : {kKeyTarget, kEarlierKeyTarget, kEarliestKeyTarget}) {
    store.remove(target);
  }
}

bool folder_contains(const std::filesystem::path& folder, std::string_view needle) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    if (TempFolder::read(entry.path()).find(needle) != std::string::npos) return true;
  }
  return false;
}

class SecretServiceStore : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::in_private_secret_service()) GTEST_SKIP() << "run under scripts/with_secret_service.sh";
    remove_every_target(*store);
  }
  void TearDown() override {
    if (test::in_private_secret_service()) remove_every_target(*store);
  }

  std::unique_ptr<CredentialStore> store = make_system_credential_store();
};

TEST_F(SecretServiceStore, BlobsRoundTripByteForByte) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  for (const std::string& blob :
       {kRealisticKey, utf16le(u"gsk_abcdefghijklmnopqrst\u0000"sv), every_byte}) {
    const CredentialChange written = store->write(kKeyTarget, blob);
    ASSERT_TRUE(written.ok) << written.error;
    const CredentialRead read = store->read(kKeyTarget);
    ASSERT_EQ(read.kind, CredentialRead::Kind::Found) << read.error;
    EXPECT_EQ(read.blob.view(), blob);
  }
}

TEST_F(SecretServiceStore, OverwriteDeleteAndAbsence) {
  EXPECT_EQ(store->read(kKeyTarget).kind, CredentialRead::Kind::NotFound);

  ASSERT_TRUE(store->write(kKeyTarget, "first-value-0000000000").ok);
  ASSERT_TRUE(store->write(kKeyTarget, "second-value-111111111").ok);
  ASSERT_TRUE(store->write(kEarlierKeyTarget, "other-target-22222222").ok);
  EXPECT_EQ(store->read(kKeyTarget).blob.view(), "second-value-111111111");
  EXPECT_EQ(store->read(kEarlierKeyTarget).blob.view(), "other-target-22222222");
  ASSERT_TRUE(store->write(kKeyTarget, "third-value-333333333").ok);  // after a read
  EXPECT_EQ(store->read(kKeyTarget).blob.view(), "third-value-333333333");

  const CredentialChange removed = store->remove(kKeyTarget);
  EXPECT_TRUE(removed.ok) << removed.error;
  EXPECT_EQ(store->read(kKeyTarget).kind, CredentialRead::Kind::NotFound);
  EXPECT_EQ(store->read(kEarlierKeyTarget).kind, CredentialRead::Kind::Found);

  const CredentialChange again = store->remove(kKeyTarget);
  EXPECT_FALSE(again.ok);
  EXPECT_TRUE(again.not_found);
}

// Another tool may file a second item under the same target (with an attribute of its own,
// so it does not replace ours): the newest is the one read, although the store had read the
// older one before and asks for its secret again alongside the search.
TEST_F(SecretServiceStore, ReadsTheNewestOfSeveralItems) {
  ASSERT_TRUE(store->write(kKeyTarget, "older-value-000000000").ok);
  ASSERT_EQ(store->read(kKeyTarget).blob.view(), "older-value-000000000");
  std::this_thread::sleep_for(1100ms);  // modification times count whole seconds

  GError* error = nullptr;
  const std::string target(kKeyTarget);
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("xdg:schema"),
                      const_cast<char*>("com.wisp.dictation.Credential"));
  g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(target.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("written-by"),
                      const_cast<char*>("another tool"));
  SecretValue* value = secret_value_new("newer-value-111111111", -1, "text/plain");
  const gboolean stored = secret_service_store_sync(nullptr, nullptr, attributes,
                                                    SECRET_COLLECTION_DEFAULT, "copy", value,
                                                    nullptr, &error);
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  ASSERT_TRUE(stored) << error->message;

  const CredentialRead read = store->read(kKeyTarget);
  ASSERT_EQ(read.kind, CredentialRead::Kind::Found) << read.error;
  EXPECT_EQ(read.blob.view(), "newer-value-111111111");
}

// The item the last read found still exists but is no longer filed under the target: its
// secret, asked for alongside the search, must not be taken for the target's.
TEST_F(SecretServiceStore, AnItemMovedAwayFromTheTargetIsNotRead) {
  ASSERT_TRUE(store->write(kKeyTarget, "moved-value-000000000").ok);
  ASSERT_EQ(store->read(kKeyTarget).blob.view(), "moved-value-000000000");

  GError* error = nullptr;
  const std::string target(kKeyTarget);
  GHashTable* query = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(query, const_cast<char*>("target"), const_cast<char*>(target.c_str()));
  GList* items = secret_service_search_sync(nullptr, nullptr, query, SECRET_SEARCH_ALL, nullptr,
                                            &error);
  g_hash_table_unref(query);
  ASSERT_EQ(g_list_length(items), 1u);
  GHashTable* moved = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(moved, const_cast<char*>("xdg:schema"),
                      const_cast<char*>("com.wisp.dictation.Credential"));
  g_hash_table_insert(moved, const_cast<char*>("target"), const_cast<char*>("elsewhere"));
  const gboolean changed =
      secret_item_set_attributes_sync(SECRET_ITEM(items->data), nullptr, moved, nullptr, &error);
  g_hash_table_unref(moved);
  g_list_free_full(items, g_object_unref);
  ASSERT_TRUE(changed) << error->message;

  ASSERT_TRUE(store->write(kKeyTarget, "filed-value-111111111").ok);  // a new item
  EXPECT_EQ(store->read(kKeyTarget).blob.view(), "filed-value-111111111");
  EXPECT_TRUE(store->remove(kKeyTarget).ok);
  (void)store->remove("elsewhere");
}

TEST_F(SecretServiceStore, ApiKeyStoreFlowLeavesNoKeyInLogsOrFiles) {
  TempFolder config;
  ApiKeyStore keys(*store, config.path());

  testing::internal::CaptureStderr();
  const auto stored = keys.store_api_key(Secret("  " + kRealisticKey + " \n"));
  const KeyStatus status = keys.api_key_status();
  const Status cleared = keys.clear_api_key();
  const KeyStatus after = keys.api_key_status();
  const std::string printed = testing::internal::GetCapturedStderr();

  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored->hint, key_hint(kRealisticKey));
  EXPECT_EQ(key_status_json(status).dump(),
            "{\"configured\":true,\"hint\":\"\u00B7\u00B7\u00B7\u00B7fXdZ\",\"error\":null,"
            "\"builtin\":false}");
  EXPECT_TRUE(cleared.ok()) << cleared.error();
  EXPECT_FALSE(after.configured);
  EXPECT_EQ(after.error, std::nullopt);

  EXPECT_NE(printed.find("Groq API key stored"), std::string::npos);
  EXPECT_EQ(printed.find(kRealisticKey.substr(4)), std::string::npos);
  EXPECT_FALSE(folder_contains(config.path(), kRealisticKey.substr(4)));
}

TEST_F(SecretServiceStore, ReadsAUtf16BlobWrittenByAnotherTool) {
  ASSERT_TRUE(store->write(kKeyTarget, utf16le(u"gsk_writtenbyanothertool\u0000"sv)).ok);
  TempFolder config;
  ApiKeyStore keys(*store, config.path());
  const auto key = keys.read_api_key();
  ASSERT_TRUE(key.ok()) << key.error();
  ASSERT_TRUE(key->has_value());
  EXPECT_EQ((*key)->view(), "gsk_writtenbyanothertool");
}

TEST_F(SecretServiceStore, MovesAKeyFromTheEarliestTarget) {
  ASSERT_TRUE(store->write(kEarliestKeyTarget, utf16le(u"gsk_fromtheoldversion1\u0000"sv)).ok);
  TempFolder config;
  ApiKeyStore keys(*store, config.path());

  const KeyStatus status = keys.api_key_status();
  EXPECT_TRUE(status.configured) << status.error.value_or("");
  EXPECT_EQ(status.hint, "\u00B7\u00B7\u00B7\u00B7ion1");
  EXPECT_EQ(store->read(kKeyTarget).blob.view(), "gsk_fromtheoldversion1");
  EXPECT_EQ(store->read(kEarliestKeyTarget).kind, CredentialRead::Kind::Found);
}

// One store, and so one kept connection, serves every thread at once: the takes, the settings
// page and the status. Readers running while a key is stored and removed get that key or
// nothing, and the steady key on another target always; never another call's answer, never
// an error.
TEST_F(SecretServiceStore, ConcurrentReadsWhileAKeyIsStoredAndRemoved) {
  const std::string steady = "steady-value-33333333";
  ASSERT_TRUE(store->write(kEarlierKeyTarget, steady).ok);

  std::atomic<bool> writing{true};
  std::vector<std::string> faults[3];
  std::vector<std::thread> readers;
  for (auto& found : faults) {
    readers.emplace_back([&] {
      // At least a few reads each, even should the writer finish before this thread starts.
      for (int reads = 0; reads < 4 || writing; ++reads) {
        const CredentialRead changing = store->read(kKeyTarget);
        if (changing.kind == CredentialRead::Kind::Failed) {
          found.push_back("changing key: " + changing.error);
        } else if (changing.kind == CredentialRead::Kind::Found &&
                   changing.blob.view() != kRealisticKey) {
          found.push_back("changing key read as " + std::string(changing.blob.view()));
        }
        const CredentialRead fixed = store->read(kEarlierKeyTarget);
        if (fixed.kind != CredentialRead::Kind::Found || fixed.blob.view() != steady) {
          found.push_back("steady key: " + std::string(fixed.blob.view()) + fixed.error);
        }
      }
    });
  }
  for (int round = 0; round < 12; ++round) {
    const CredentialChange written = store->write(kKeyTarget, kRealisticKey);
    EXPECT_TRUE(written.ok) << "round " << round << ": " << written.error;
    const CredentialChange removed = store->remove(kKeyTarget);
    EXPECT_TRUE(removed.ok) << "round " << round << ": " << removed.error;
  }
  writing = false;
  for (std::thread& reader : readers) reader.join();

  for (const auto& found : faults) EXPECT_THAT(found, testing::IsEmpty());
  EXPECT_EQ(store->read(kKeyTarget).kind, CredentialRead::Kind::NotFound);
}

// Runs in its own keyring session: once locked, the keyring cannot be unlocked
// again without a prompt.
TEST(LockedKeyring, IsReportedInsteadOfLookingEmpty) {
  if (!test::in_private_secret_service()) GTEST_SKIP() << "run under scripts/with_secret_service.sh";
  auto store = make_system_credential_store();
  ASSERT_TRUE(store->write(kKeyTarget, kRealisticKey).ok);
  ASSERT_EQ(store->read(kKeyTarget).kind, CredentialRead::Kind::Found);  // its path is known

  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr) << error->message;
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr);
  GList* objects = g_list_append(nullptr, collection);
  ASSERT_GT(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 0);
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);

  // The current target holds a locked item; the earlier one holds nothing at all.
  for (std::string_view target : {kKeyTarget, kEarlierKeyTarget}) {
    const CredentialRead read = store->read(target);
    EXPECT_EQ(read.kind, CredentialRead::Kind::Failed) << target;
    EXPECT_EQ(read.error, "the keyring is locked") << target;
  }

  TempFolder config;
  ApiKeyStore keys(*store, config.path());
  EXPECT_EQ(keys.api_key_status().error,
            "couldn't read com.wisp.dictation/groq-api-key from the desktop keyring: the keyring "
            "is locked");
  EXPECT_EQ(keys.store_api_key(Secret(kRealisticKey)).error(),
            "The desktop keyring rejected target com.wisp.dictation/groq-api-key: the keyring is "
            "locked");
  EXPECT_EQ(keys.clear_api_key().error(),
            "couldn't delete credential com.wisp.dictation/groq-api-key: the keyring is locked");
}

// The process that owns the Secret Service's name on the session bus; 0 while nobody does.
unsigned secret_service_owner_pid() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return 0;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return 0;
  unsigned pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return pid;
}

// Runs in its own keyring session: it replaces the daemon. The store keeps its
// connection between calls, and must not keep talking to the daemon that left.
TEST(RestartedSecretService, IsFoundAgainByTheSameStore) {
  if (!test::in_private_secret_service()) GTEST_SKIP() << "run under scripts/with_secret_service.sh";
  const char* password = std::getenv("WISP_PRIVATE_KEYRING_PASSWORD");
  ASSERT_NE(password, nullptr);
  auto store = make_system_credential_store();
  ASSERT_TRUE(store->write(kKeyTarget, kRealisticKey).ok);
  ASSERT_EQ(store->read(kKeyTarget).kind, CredentialRead::Kind::Found);

  const auto restart_daemon = [password] {
    const unsigned daemon = secret_service_owner_pid();
    ASSERT_NE(daemon, 0u);
    ASSERT_EQ(kill(static_cast<pid_t>(daemon), SIGTERM), 0);
    ASSERT_TRUE(test::eventually([] { return secret_service_owner_pid() == 0; }, 10s));
    // Nothing asks the bus for the service in between, so no daemon is started on demand
    // with its keyring locked; this one unlocks the keyring file the first one wrote.
    const std::string start = fmt::format(
        "printf %s '{}' | gnome-keyring-daemon --unlock --components=secrets >/dev/null",
        password);
    ASSERT_EQ(std::system(start.c_str()), 0);
    ASSERT_TRUE(test::eventually([] { return secret_service_owner_pid() != 0; }, 10s));
  };

  // Without a main loop the kept connection still names the daemon that left.
  restart_daemon();
  const CredentialRead read = store->read(kKeyTarget);
  ASSERT_EQ(read.kind, CredentialRead::Kind::Found) << read.error;
  EXPECT_EQ(read.blob.view(), kRealisticKey);
  EXPECT_TRUE(store->write(kKeyTarget, "after-the-restart-0000").ok);
  EXPECT_EQ(store->read(kKeyTarget).blob.view(), "after-the-restart-0000");

  // With GLib's main context running, as the desktop program's event loop does, the
  // connection follows the new daemon, and it is the old session that the new one refuses.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::thread running([loop] { g_main_loop_run(loop); });
  restart_daemon();
  const CredentialRead again = store->read(kKeyTarget);
  EXPECT_EQ(again.kind, CredentialRead::Kind::Found) << again.error;
  EXPECT_EQ(again.blob.view(), "after-the-restart-0000");
  EXPECT_TRUE(store->write(kKeyTarget, "after-the-second-0000").ok);
  EXPECT_TRUE(store->remove(kKeyTarget).ok);
  g_main_loop_quit(loop);
  running.join();
  g_main_loop_unref(loop);
}

// Registered to run with DBUS_SESSION_BUS_ADDRESS pointing at nothing.
TEST(NoSecretService, MissingSessionBus) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || std::string_view(address).find("/nonexistent/") == std::string_view::npos) {
    GTEST_SKIP() << "needs DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/...";
  }
  auto store = make_system_credential_store();
  const CredentialRead read = store->read(kKeyTarget);
  EXPECT_EQ(read.kind, CredentialRead::Kind::Failed);
  EXPECT_EQ(read.error,
            "there is no D-Bus session bus (Could not connect: No such file or directory); start "
            "Wisp inside a desktop session, where the keyring runs");

  TempFolder config;
  ApiKeyStore keys(*store, config.path());
  const KeyStatus status = keys.api_key_status();
  EXPECT_FALSE(status.configured);
  EXPECT_EQ(status.error,
            "couldn't read com.wisp.dictation/groq-api-key from the desktop keyring: there is no "
            "D-Bus session bus (Could not connect: No such file or directory); start Wisp inside "
            "a desktop session, where the keyring runs");
}

// Drops every message that reaches the connection, so calls to it are never answered.
GDBusMessage* swallow(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
  if (!incoming) return message;
  g_object_unref(message);
  return nullptr;
}

// A live bus (with no service files) on which first nobody owns the Secret
// Service's name, then a service owns it that never answers.
TEST(NoSecretService, AbsentOrSilentServiceOnALiveBus) {
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  auto store = make_secret_service_store(300ms);

  const CredentialRead absent = store->read(kKeyTarget);
  EXPECT_EQ(absent.kind, CredentialRead::Kind::Failed);
  EXPECT_EQ(absent.error,
            "no Secret Service is running; start one, such as gnome-keyring, in the desktop "
            "session");

  GError* error = nullptr;
  GDBusConnection* silent = g_dbus_connection_new_for_address_sync(
      g_test_dbus_get_bus_address(bus),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(silent, nullptr) << error->message;
  GVariant* owned = g_dbus_connection_call_sync(
      silent, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 0u), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  ASSERT_NE(owned, nullptr) << error->message;
  g_variant_unref(owned);
  g_dbus_connection_add_filter(silent, swallow, nullptr, nullptr);

  const CredentialRead unanswered = store->read(kKeyTarget);
  EXPECT_EQ(unanswered.kind, CredentialRead::Kind::Failed);
  EXPECT_EQ(unanswered.error, "the Secret Service did not answer within 0.3 s");
  const CredentialChange unwritten = store->write(kKeyTarget, kRealisticKey);
  EXPECT_FALSE(unwritten.ok);
  EXPECT_EQ(unwritten.error, "the Secret Service did not answer within 0.3 s");

  g_dbus_connection_close_sync(silent, nullptr, nullptr);
  g_object_unref(silent);
  // libsecret keeps its service object (and with it the bus) until told otherwise.
  secret_service_disconnect();
  g_test_dbus_down(bus);
  g_object_unref(bus);
}

}  // namespace
}  // namespace wisp
