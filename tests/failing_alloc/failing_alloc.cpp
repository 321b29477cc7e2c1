// The global operator new and delete of mivotac_failing_alloc and mivota_failing_alloc, test
// copies of the compiler and of the companion command: when
// MIVOTA_FAIL_ALLOCATION=N is set, allocation N (counted from 0) and every later one fail, as when
// memory is exhausted for good. A failure is reported as the library's operator new reports it:
// the new-handler is called (the compiler's ends the process), and only where none is installed
// std::bad_alloc is thrown. Whatever the report does may therefore not allocate. The commands
// themselves keep the library's operator new.
//
// With MIVOTA_FAIL_ALLOCATION_AT_RENAME=1, allocations fail from the first renameat() on, and one
// is made there: memory runs out while a new file stands under its temporary name.
#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

long long FailFrom() {
  static const long long from = [] {
    const char* value = std::getenv("MIVOTA_FAIL_ALLOCATION");
    return value != nullptr ? std::atoll(value) : -1;
  }();
  return from;
}

long long allocations = 0;
bool failing_from_rename = false;

void* Allocate(std::size_t size, std::size_t alignment) {
  const bool fails = failing_from_rename || (FailFrom() >= 0 && allocations++ >= FailFrom());
  for (;;) {
    void* block = nullptr;
    if (!fails && alignment <= alignof(std::max_align_t)) {
      block = std::malloc(size != 0 ? size : 1);
    } else if (!fails && ::posix_memalign(&block, alignment, size != 0 ? size : 1) != 0) {
      block = nullptr;
    }
    if (block != nullptr) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  try {
    return Allocate(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, kPlain); }
void* operator new[](std::size_t size) { return Allocate(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, static_cast<std::size_t>(a));
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}

extern "C" int renameat(int old_dir_fd, const char* old_path, int new_dir_fd,
                        const char* new_path) {
  static const bool fail_here = std::getenv("MIVOTA_FAIL_ALLOCATION_AT_RENAME") != nullptr;
  if (fail_here) {
    failing_from_rename = true;
    void* volatile block = ::operator new(1);
    ::operator delete(block);
  }
  static const auto next =
      reinterpret_cast<int (*)(int, const char*, int, const char*)>(::dlsym(RTLD_NEXT, "renameat"));
  return next(old_dir_fd, old_path, new_dir_fd, new_path);
}
