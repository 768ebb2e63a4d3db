/*
 * Returns a Settings built from its member initialisers.
 */
#include "settings/settings.h"

namespace wisp {

Settings default_settings() { return Settings{}; }

}  // namespace wisp
