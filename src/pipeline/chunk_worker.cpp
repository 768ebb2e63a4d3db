#include <exception>
#include <string>

#include "pipeline/chunk_worker.h"

namespace wisp {
namespace {

// Returns the permit on every way out, exceptions included.
class PermitHold {
 public:
  PermitHold(ChunkPermits* permits, std::stop_token stop) : permits_(permits) {
    if (permits_ && !permits_->acquire(std::move(stop))) {
      permits_ = nullptr;
      held_ = false;
    }
  }
  ~PermitHold() { give_back(); }
  PermitHold(const PermitHold&) = delete;
  PermitHold& operator=(const PermitHold&) = delete;

  // False when the wait for a permit ended because of shutdown.
  bool held() const { return held_; }

  void give_back() {
    if (permits_) permits_->release();
    permits_ = nullptr;
  }

 private:
  ChunkPermits* permits_;
  bool held_ = true;
};

ChunkResult failed_piece(std::string message) {
  ChunkResult result;
  result.error = std::move(message);
  return result;
}

}  // namespace

void run_chunk_worker(ChunkJob job) {
  ChunkResult result;
  {
    PermitHold permit(job.permits, job.services.stop);
    if (!permit.held()) return;  // shutting down: nobody waits for the result
    try {
      if (!job.keys) {
        result = failed_piece("The piece had no key store to transcribe with.");
      } else {
        result = run_piece(job.piece, *job.keys, job.services);
      }
    } catch (const std::exception& error) {
      result = failed_piece(error.what());
    } catch (...) {
      result = failed_piece("The piece's worker failed.");
    }
    permit.give_back();
  }
  // A finisher that gave up on this piece refuses the result; nothing else to do with it.
  if (job.slot) (void)job.slot->send(std::move(result));
}

}  // namespace wisp
