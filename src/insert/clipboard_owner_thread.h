// The clipboard owner of one paste as a thread, `wisp-clip`, the same on every platform: it
// publishes the text through the platform's publisher, reports its start, then serves the
// clipboard until the text has been read after it was told the keys were sent, kOwnerAfterKeys
// after that, or kOwnerUntold after its start without being told. A read before the keys (a clipboard
// manager copying every new clipboard) does not end the serving. Then it drops the publisher
// (which destroys its window) and answers whether the text was read.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "base/clock.h"
#include "base/result.h"
#include "insert/insertion_desktop.h"

namespace wisp {

inline constexpr std::chrono::milliseconds kOwnerServeSlice{20};
inline constexpr std::chrono::milliseconds kOwnerAfterKeys{500};
inline constexpr std::chrono::milliseconds kOwnerUntold{2000};

// The platform's half of the owner; created, used and destroyed on the owner thread.
class ClipboardPublisher {
 public:
  virtual ~ClipboardPublisher() = default;
  // Takes the clipboard and offers the text; the failure is the reason insertion reports.
  virtual Status publish() = 0;
  // Serves requests for up to `limit`; true once the text has been read since keys_sent().
  virtual bool serve(std::chrono::milliseconds limit) = 0;
  // The paste keys are being sent: reads from now on are the paste. Called from the
  // insertion's thread while the owner thread serves, so it must be safe against serve().
  virtual void keys_sent() = 0;
};

using PublisherFactory = std::function<std::unique_ptr<ClipboardPublisher>()>;

// Starts the owner thread; the factory runs on it. The failure is the system's reason when the
// thread cannot be created. Dropping the owner tells the thread to finish and joins it, which
// takes at most one serving slice.
Result<std::unique_ptr<ClipboardOwner>> start_clipboard_owner_thread(PublisherFactory factory,
                                                                     Clock& clock);

}  // namespace wisp
