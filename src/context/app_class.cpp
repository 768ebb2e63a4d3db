/*
 * Maps each AppClass to its lower-case name; Plain, and any value outside the four enumerators,
 * falls through to "plain".
 */
#include "context/app_class.h"

namespace wisp {

std::string_view app_class_name(AppClass app_class) {
  switch (app_class) {
    case AppClass::Casual:
      return "casual";
    case AppClass::Formal:
      return "formal";
    case AppClass::Verbatim:
      return "verbatim";
    case AppClass::Plain:
      break;
  }
  return "plain";
}

}  // namespace wisp
