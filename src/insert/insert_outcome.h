// How a successful insertion went in.
#pragma once

namespace wisp {

struct InsertOutcome {
  // Typed key by key (or replaced directly in an edit control); false for a clipboard paste.
  bool typed = false;
  // The text was seen in the target afterwards.
  bool verified = false;
};

}  // namespace wisp
