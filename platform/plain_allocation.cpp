// The allocation operators, straight over the C library's malloc and free, for Windows and the
// page. The program asks for memory in the forms that return null on failure
// (new (std::nothrow)) and reports that itself, which these keep. The toolchains' own would
// defeat that: on Windows they throw std::bad_alloc and bring the whole exception runtime into
// the executable; in the page the null-returning forms are built on the throwing ones, which
// without exceptions abort the page where memory runs out.
#include <cstdlib>
#include <new>

static void* Allocate(std::size_t size) { return std::malloc(size ? size : 1); }

// The throwing forms may not return null: where they run out of memory the program ends.
static void* AllocateOrEnd(std::size_t size) {
  void* block = Allocate(size);
  if (!block) std::abort();
  return block;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size) { return AllocateOrEnd(size); }
void* operator new[](std::size_t size) { return AllocateOrEnd(size); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
