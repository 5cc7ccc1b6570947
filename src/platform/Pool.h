// Objects that threads take for a while and give back, without ever waiting for one another: a
// few slots, each holding one idle object or none.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace zr2::platform {

template <class T, size_t kSlots = 16>
class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    for (Slot& slot : slots_) delete slot.object.load();
  }

  // The idle object of the first slot from `first` on (round) that has one, so that a caller who
  // always starts at the same slot gets the same object while nobody else takes it; nothing when
  // every object is taken.
  std::unique_ptr<T> Take(size_t first = 0) {
    for (size_t i = 0; i < kSlots; ++i) {
      Slot& slot = slots_[(first + i) % kSlots];
      if (slot.object.load(std::memory_order_relaxed) == nullptr) continue;
      if (T* object = slot.object.exchange(nullptr, std::memory_order_acquire)) return std::unique_ptr<T>(object);
    }
    return nullptr;
  }

  // Back into the first empty slot from `first` on; dropped when there is none.
  void Give(std::unique_ptr<T> object, size_t first = 0) {
    for (size_t i = 0; i < kSlots; ++i) {
      Slot& slot = slots_[(first + i) % kSlots];
      T* empty = nullptr;
      if (slot.object.load(std::memory_order_relaxed) == nullptr &&
          slot.object.compare_exchange_strong(empty, object.get(), std::memory_order_release)) {
        object.release();
        return;
      }
    }
  }

  // A slot to start from for the calling thread, so that threads working side by side keep to slots
  // of their own and do not pass cache lines back and forth.
  static size_t ThreadSlot() { return std::hash<std::thread::id>()(std::this_thread::get_id()) % kSlots; }

 private:
  // A cache line each, so that two threads at two slots do not slow each other down.
  struct alignas(64) Slot {
    std::atomic<T*> object = nullptr;
  };
  std::array<Slot, kSlots> slots_{};
};

}  // namespace zr2::platform
