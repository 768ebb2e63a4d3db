/*
 * Keeps the history list in memory and writes it to disk after every change. Each method that
 * changes the list takes the mutex, edits entries_ and then calls save_history before the lock is
 * released, so the saves reach disk in the same order as the changes. entries() hands out a copy
 * taken under the same lock.
 */
#include "settings/history_list.h"

#include <algorithm>
#include <utility>

#include "base/ids.h"
#include "log/log.h"
#include "settings/history_file.h"

namespace wisp {

HistoryList::HistoryList(std::vector<HistoryEntry> entries) : entries_(std::move(entries)) {}

void HistoryList::append_history(const std::filesystem::path& folder, bool history_enabled,
                                 std::string_view text, std::string model, bool cleaned,
                                 std::int64_t duration_ms) {
  // When history is off, no id is made and nothing is saved.
  if (!history_enabled) return;
  const std::int64_t now = unix_time_ms();
  HistoryEntry entry{.id = make_id(now),
                     .text = capped_history_text(text),
                     .created_unix_ms = now,
                     .model = std::move(model),
                     .cleaned = cleaned,
                     .duration_ms = duration_ms};

  // The entry is built before the lock, so only the list edit and the save are serialised.
  const std::scoped_lock lock(mutex_);
  entries_.insert(entries_.begin(), std::move(entry));
  // The new entry is inserted first and the list is then cut: with 50 entries already held, the
  // 51st, which is the oldest, is dropped.
  if (entries_.size() > kMaxHistoryEntries) entries_.resize(kMaxHistoryEntries);
  if (Status saved = save_history(folder, entries_); !saved) log_error(folder, saved.error());
}

Status HistoryList::delete_history_entry(const std::filesystem::path& folder, std::string_view id) {
  const std::scoped_lock lock(mutex_);
  std::erase_if(entries_, [&](const HistoryEntry& entry) { return entry.id == id; });
  return save_history(folder, entries_);
}

Status HistoryList::clear_history(const std::filesystem::path& folder) {
  const std::scoped_lock lock(mutex_);
  entries_.clear();
  return save_history(folder, entries_);
}

std::vector<HistoryEntry> HistoryList::entries() const {
  const std::scoped_lock lock(mutex_);
  return entries_;
}

}  // namespace wisp
