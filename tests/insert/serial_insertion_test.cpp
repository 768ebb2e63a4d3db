#include "insert/serial_insertion.h"

#include <atomic>
#include <future>
#include <latch>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace wisp {
namespace {

using namespace std::chrono_literals;

// An insertion that holds on until the test lets it end, as the clipboard's restore at the end
// of a real one would.
struct HeldInserter final : TextInserter {
  std::latch started{1};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::string* clipboard;
  explicit HeldInserter(std::string* c) : clipboard(c) {}
  Result<InsertOutcome> insert_text(std::string_view) override {
    *clipboard = "inserted";
    started.count_down();
    released.wait();
    *clipboard = "restored";
    return InsertOutcome{false, true};
  }
};

// A copy made while an insertion runs lands after the insertion's restore, so it stays.
TEST(SerialInsertion, CopyWaitsForTheInsertionInProgress) {
  std::string clipboard = "before";
  HeldInserter inserter(&clipboard);
  std::stop_source stop;
  std::thread insertion([&] { (void)insert_serially(inserter, "words", stop.get_token()); });
  inserter.started.wait();

  std::atomic<bool> copied{false};
  std::thread copy([&] {
    (void)copy_serially(
        [&](std::string_view text) {
          clipboard = std::string(text);
          return Status();
        },
        "copied");
    copied = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(copied) << "the copy went in during the insertion";
  inserter.release.set_value();
  insertion.join();
  copy.join();
  EXPECT_EQ(clipboard, "copied");
}

}  // namespace
}  // namespace wisp
