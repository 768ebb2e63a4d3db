#include "pipeline/chunk_result.h"

#include "base/unicode_text.h"

namespace wisp {

bool is_usable(const ChunkResult& result) { return !result.error && !trim(result.text).empty(); }

}  // namespace wisp
