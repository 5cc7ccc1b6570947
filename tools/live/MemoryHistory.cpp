/*
 * Keeps each room's latest kKeptEntries entries in a deque held in this process, so nothing
 * outlives it. One mutex guards all rooms, and one counter gives ids across every room.
 */
#include <deque>
#include <map>
#include <mutex>

#include "live/RoomHistory.h"

namespace zr2live {
namespace {

class Memory final : public RoomHistory {
 public:
  void Append(Entry& entry) override {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and are shared by all rooms, so a room's ids rise in append order but with
    // gaps; Since relies on that order.
    entry.id = ++last_;
    std::deque<Entry>& room = rooms_[entry.room];
    room.push_back(entry);
    // The oldest entry goes once the room holds more than kKeptEntries.
    if (room.size() > kKeptEntries) room.pop_front();
  }

  std::vector<Entry> Since(const std::string& room, std::int64_t after) override {
    std::lock_guard lock(mutex_);
    std::vector<Entry> entries;
    const auto found = rooms_.find(room);
    if (found == rooms_.end()) return entries;
    // Copies come out oldest first; an unknown room gives an empty list.
    for (const Entry& entry : found->second)
      if (entry.id > after) entries.push_back(entry);
    return entries;
  }

  bool Replace(const Entry& entry) override {
    std::lock_guard lock(mutex_);
    const auto found = rooms_.find(entry.room);
    if (found == rooms_.end()) return false;
    for (Entry& kept : found->second)
      if (kept.id == entry.id) {
        // Only the body changes: the id and room stay.
        kept.body = entry.body;
        return true;
      }
    return false;
  }

  std::string Describe() const override { return "memory (lost when the service stops)"; }

 private:
  std::mutex mutex_;
  std::int64_t last_ = 0;
  std::map<std::string, std::deque<Entry>> rooms_;
};

}  // namespace

std::unique_ptr<RoomHistory> MemoryHistory() { return std::make_unique<Memory>(); }

}  // namespace zr2live
