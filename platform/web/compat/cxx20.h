// The parts of C++20's library that the browser build's C++ library does not have yet, as far
// as the program uses them: std::atomic_ref's loads and stores, over the compiler's atomic
// built-ins, and std::bit_cast, over the compiler's own. Included before every source of that
// build.
#pragma once

#include <atomic>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {

template <typename To, typename From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of one size");
  return __builtin_bit_cast(To, from);
}

}  // namespace std
#endif

#if !defined(__cpp_lib_atomic_ref)
namespace std {

template <typename T>
class atomic_ref {
 public:
  explicit atomic_ref(T& object) : object_(&object) {}
  T load(memory_order order = memory_order_seq_cst) const {
    return __atomic_load_n(object_, Order(order));
  }
  void store(T value, memory_order order = memory_order_seq_cst) const {
    __atomic_store_n(object_, value, Order(order));
  }

 private:
  static constexpr int Order(memory_order order) {
    switch (order) {
      case memory_order_relaxed: return __ATOMIC_RELAXED;
      case memory_order_consume: return __ATOMIC_CONSUME;
      case memory_order_acquire: return __ATOMIC_ACQUIRE;
      case memory_order_release: return __ATOMIC_RELEASE;
      case memory_order_acq_rel: return __ATOMIC_ACQ_REL;
      default: return __ATOMIC_SEQ_CST;
    }
  }
  T* object_;
};

}  // namespace std
#endif
