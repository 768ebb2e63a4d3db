// The kind of program the user is dictating into; it picks the tone of the cleanup.
#pragma once

#include <string_view>

namespace wisp {

enum class AppClass {
  Casual,    // chat programs
  Formal,    // mail and office programs, web mail in a browser
  Plain,     // everything else
  Verbatim,  // code editors and terminals: no cleanup pass at all
};

// "casual", "formal", "plain" or "verbatim": the name the rest of the program sees.
std::string_view app_class_name(AppClass app_class);

}  // namespace wisp
