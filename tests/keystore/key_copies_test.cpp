// No heap block is given back with a key still in it: while a check is armed,
// every block that C++ code frees is searched for the key's distinctive middle
// in UTF-8, UTF-16 and UTF-32 form. The store under test is the real Secret
// Service of the private keyring, so its calls, threads and results count too.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "keystore/api_key.h"
#include "keystore/credential_store_linux.h"
#include "support/temp_folder.h"
#include "support/utf16le.h"
#include "support/private_services.h"

namespace {

// The watched forms of the key's middle, laid out once before the check is armed.
struct Needles {
  char utf8[16];
  char utf16[32];
  char utf32[64];
  std::size_t length = 0;  // characters
};

Needles g_needles;
std::atomic<bool> g_armed{false};
std::atomic<int> g_leaks{0};

bool contains(const char* block, std::size_t size, const char* needle, std::size_t length) {
  if (length == 0 || size < length) return false;
  for (std::size_t i = 0; i + length <= size; ++i) {
    if (block[i] == needle[0] && std::memcmp(block + i, needle, length) == 0) return true;
  }
  return false;
}

void check_freed(void* pointer) {
  if (!pointer || !g_armed.load(std::memory_order_relaxed)) return;
  const auto* block = static_cast<const char*>(pointer);
  const std::size_t size = malloc_usable_size(pointer);
  const std::size_t n = g_needles.length;
  if (contains(block, size, g_needles.utf8, n) || contains(block, size, g_needles.utf16, 2 * n) ||
      contains(block, size, g_needles.utf32, 4 * n)) {
    g_leaks.fetch_add(1);
  }
}

void* allocate(std::size_t size) {
  if (void* pointer = std::malloc(size == 0 ? 1 : size)) return pointer;
  throw std::bad_alloc();
}

}  // namespace

// Every C++ allocation of the test program goes through malloc and free here,
// so that the freed block can be inspected.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* pointer) noexcept {
  check_freed(pointer);
  std::free(pointer);
}
void operator delete[](void* pointer) noexcept {
  check_freed(pointer);
  std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
  check_freed(pointer);
  std::free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  check_freed(pointer);
  std::free(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  check_freed(pointer);
  std::free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  check_freed(pointer);
  std::free(pointer);
}

namespace wisp {
namespace {

using test::TempFolder;
using test::utf16le;

// The key's middle, unlike anything else the program handles.
constexpr std::string_view kMiddle = "Qz7WipeMeXk9";
const std::string kWatchedKey = std::string("gsk_") + std::string(kMiddle) + "0123456789abcdefghij";

void watch_for_key() {
  g_needles.length = kMiddle.size();
  for (std::size_t i = 0; i < kMiddle.size(); ++i) {
    g_needles.utf8[i] = kMiddle[i];
    g_needles.utf16[2 * i] = kMiddle[i];
    g_needles.utf16[2 * i + 1] = 0;
    std::memset(g_needles.utf32 + 4 * i, 0, 4);
    g_needles.utf32[4 * i] = kMiddle[i];
  }
}

// Counts the leaked copies made while `work` runs.
template <class Work>
int leaks_during(Work work) {
  g_leaks = 0;
  g_armed = true;
  work();
  g_armed = false;
  return g_leaks.load();
}

class KeyCopies : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::in_private_secret_service()) GTEST_SKIP() << "run under scripts/with_secret_service.sh";
    watch_for_key();
    for (std::string_view target : {kKeyTarget, kEarlierKeyTarget, kEarliestKeyTarget}) {
      store->remove(target);
    }
  }
  void TearDown() override {
    if (!test::in_private_secret_service()) return;
    for (std::string_view target : {kKeyTarget, kEarlierKeyTarget, kEarliestKeyTarget}) {
      store->remove(target);
    }
  }

  std::unique_ptr<CredentialStore> store = make_system_credential_store();
  TempFolder config;
  ApiKeyStore keys{*store, config.path()};
};

TEST_F(KeyCopies, StoringReadingAndMovingAKeyFreeNoCopyOfIt) {
  // Typed with white space around it, so trimming makes a derived copy.
  const std::string typed = " \t" + kWatchedKey + " \n";
  const std::string utf16_blob = utf16le(std::u16string(kWatchedKey.begin(), kWatchedKey.end()) + u'\0');
  testing::internal::CaptureStderr();

  EXPECT_EQ(leaks_during([&] {
              const auto stored = keys.store_api_key(Secret(typed));
              EXPECT_TRUE(stored.ok()) << stored.error();
            }),
            0)
      << "storing";
  EXPECT_EQ(leaks_during([&] {
              const auto key = keys.read_api_key();
              ASSERT_TRUE(key.ok() && key->has_value());
              EXPECT_EQ((*key)->view(), kWatchedKey);
              EXPECT_TRUE(keys.api_key_status().configured);
            }),
            0)
      << "reading";

  // A UTF-16 blob under the earliest target, moved to the current one on reading.
  ASSERT_TRUE(keys.clear_api_key().ok());
  ASSERT_TRUE(store->write(kEarliestKeyTarget, utf16_blob).ok);
  EXPECT_EQ(leaks_during([&] { EXPECT_TRUE(keys.api_key_status().configured); }), 0)
      << "moving a UTF-16 key";
  EXPECT_EQ(store->read(kKeyTarget).blob.view(), kWatchedKey);

  // A typed key that is not UTF-8 is refused, and that path leaves no copy either.
  const std::string not_utf8 = typed + "\xFF";
  EXPECT_EQ(leaks_during([&] { EXPECT_FALSE(keys.store_api_key(Secret(not_utf8)).ok()); }), 0)
      << "refusing";
  testing::internal::GetCapturedStderr();
}

// The check itself finds a plain copy.
TEST_F(KeyCopies, TheCheckSeesAPlainCopy) {
  EXPECT_GT(leaks_during([] { std::string copy = kWatchedKey + std::string(32, ' '); }), 0);
  EXPECT_GT(leaks_during([] { std::u32string copy(kWatchedKey.begin(), kWatchedKey.end()); }), 0);
}

}  // namespace
}  // namespace wisp
