#include <exception>
#include <string>

#include "pipeline/take_jobs.h"

namespace wisp {
namespace {

// Returns the permit on every way out, exceptions included.
class PermitHold {
 public:
  explicit PermitHold(ChunkPermits* permits) : permits_(permits) {
    if (permits_) permits_->acquire();
  }
  ~PermitHold() { give_back(); }
  PermitHold(const PermitHold&) = delete;
  PermitHold& operator=(const PermitHold&) = delete;

  void give_back() {
    if (permits_) permits_->release();
    permits_ = nullptr;
  }

 private:
  ChunkPermits* permits_;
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
    PermitHold permit(job.permits);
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
