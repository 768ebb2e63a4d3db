// A shell that records what the controller asked of it, for tests. Thread-safe: the
// controller, the level ticker and the take finisher call it from their own threads.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "dictation/shell.h"

namespace wisp::test {

class FakeShell final : public Shell {
 public:
  struct Event {
    std::string name;
    nlohmann::json payload;
  };

  void emit_event(std::string_view event, std::string_view json_payload) override {
    if (before_emit) before_emit(nlohmann::json::parse(json_payload));
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(event), nlohmann::json::parse(json_payload)});
    }
    changed_.notify_all();
  }
  bool has_overlay() override { return overlay_exists; }
  void hide_overlay() override { record("hide"); }
  void show_overlay() override { record("show"); }
  void set_overlay_size(int width, int height) override {
    record("size " + std::to_string(width) + "x" + std::to_string(height));
  }
  std::optional<ScreenSize> overlay_outer_size() override { return outer_size; }
  void move_overlay(ScreenPoint position) override {
    record("move " + std::to_string(position.x) + "," + std::to_string(position.y));
  }
  std::optional<ScreenPoint> cursor_position() override { return cursor; }
  std::vector<Monitor> monitors() override { return monitor_list; }
  std::optional<Monitor> fallback_monitor() override { return fallback; }
  void set_tray_tooltip(std::string_view text) override {
    if (before_tooltip) before_tooltip(std::string(text));
    std::lock_guard lock(mutex_);
    tooltips_.emplace_back(text);
  }

  // Every payload of the named event so far.
  std::vector<nlohmann::json> payloads(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const Event& e : events_)
      if (e.name == name) out.push_back(e.payload);
    return out;
  }

  // Every "dictation-state" payload so far.
  std::vector<nlohmann::json> states() const {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const Event& e : events_)
      if (e.name == "dictation-state") out.push_back(e.payload);
    return out;
  }
  // The phases of the states, with consecutive repeats (the ticker's "recording") folded.
  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const nlohmann::json& s : states()) {
      std::string phase = s["phase"];
      if (out.empty() || out.back() != phase) out.push_back(phase);
    }
    return out;
  }
  std::vector<std::string> overlay_calls() const {
    std::lock_guard lock(mutex_);
    return overlay_calls_;
  }
  std::vector<std::string> tooltips() const {
    std::lock_guard lock(mutex_);
    return tooltips_;
  }
  // Waits (real time) until a state with `phase` has been emitted; returns it.
  std::optional<nlohmann::json> wait_for_phase(
      const std::string& phase, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    std::optional<nlohmann::json> found;
    changed_.wait_for(lock, limit, [&] {
      for (const Event& e : events_)
        if (e.name == "dictation-state" && e.payload["phase"] == phase) {
          found = e.payload;
          return true;
        }
      return false;
    });
    return found;
  }

  // Set by the test before use.
  // Runs on the emitting thread before the event is recorded (to hold an emission).
  std::function<void(const nlohmann::json&)> before_emit;
  // Runs on the calling thread before the tooltip is recorded (to hold it).
  std::function<void(const std::string&)> before_tooltip;
  bool overlay_exists = true;
  std::optional<ScreenSize> outer_size = ScreenSize{280, 56};
  std::optional<ScreenPoint> cursor = ScreenPoint{100, 100};
  std::vector<Monitor> monitor_list = {Monitor{0, 0, 1920, 1080, 1.0}};
  std::optional<Monitor> fallback = Monitor{0, 0, 1920, 1080, 1.0};

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    overlay_calls_.push_back(std::move(call));
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::vector<std::string> overlay_calls_;
  std::vector<std::string> tooltips_;
};

}  // namespace wisp::test
