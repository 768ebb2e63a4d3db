/*
 * Connects the window system to the classifier: each call to SystemAppContext reads the focused
 * program anew and sorts it by its executable's name and its window title.
 */
#include "context/focused_app.h"

#include "context/classify_app.h"

namespace wisp {
namespace {

class SystemAppContext final : public AppContextSource {
 public:
  AppClass capture_app_context() override { return classify_focused_app(read_focused_app()); }
};

}  // namespace

AppClass classify_focused_app(const FocusedApp& app) {
  return classify_app(process_name_from_path(app.process_path), app.title);
}

std::unique_ptr<AppContextSource> make_system_app_context() {
  return std::make_unique<SystemAppContext>();
}

}  // namespace wisp
