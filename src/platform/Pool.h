// Objects that threads take for a while and give back, without ever waiting for one another: a
// few slots, each holding one idle object or none.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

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

  // The idle object of the lowest slot that has one, so that a lone caller gets the same object
  // every time; nothing when every object is taken.
  std::unique_ptr<T> Take() {
    for (Slot& slot : slots_) {
      if (slot.object.load(std::memory_order_relaxed) == nullptr) continue;
      if (T* object = slot.object.exchange(nullptr, std::memory_order_acquire)) return std::unique_ptr<T>(object);
    }
    return nullptr;
  }

  // Back into the lowest empty slot; dropped when there is none.
  void Give(std::unique_ptr<T> object) {
    for (Slot& slot : slots_) {
      T* empty = nullptr;
      if (slot.object.load(std::memory_order_relaxed) == nullptr &&
          slot.object.compare_exchange_strong(empty, object.get(), std::memory_order_release)) {
        object.release();
        return;
      }
    }
  }

 private:
  // A cache line each, so that two threads at two slots do not slow each other down.
  struct alignas(64) Slot {
    std::atomic<T*> object = nullptr;
  };
  std::array<Slot, kSlots> slots_{};
};

}  // namespace zr2::platform
