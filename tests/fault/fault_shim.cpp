// A library preloaded into a command of the tool (LD_PRELOAD) that makes one
// call fail: counting from the start of main, the N-th call of one kind. It
// is built by the tests only; the shipped executables know nothing of it.
//
// Environment:
//   LJ_FAULT_KIND  alloc | read | write | close | open
//   LJ_FAULT_MODE  how the call fails:
//                    alloc: ENOMEM (malloc and its kin return null with
//                           ENOMEM, operator new throws std::bad_alloc)
//                    read:  EIO | EINTR | short   (reads of the schema)
//                    write: ENOSPC | EIO | EINTR | short   (of the report);
//                           full: the disk fills during the N-th write,
//                           which writes part, and every later one fails
//                           with ENOSPC; partial: the N-th write writes
//                           part, the next one fails with EIO, the later
//                           ones succeed
//                    close: EIO   (the report is closed, then EIO is returned)
//                    open:  EACCES | EMFILE   (of either file; nothing opened)
//   LJ_FAULT_AT    N, from 1; 0 or unset: nothing fails
//   LJ_FAULT_WITHIN  "open": count only the allocations made while either
//                  file is being opened
//   LJ_FAULT_OUTPUT  "stdout": the command writes its output to standard
//                  output (lossless-join-explain): the schema is the last
//                  argument, and descriptor 1 takes the place of the report
//   LJ_FAULT_LOG   a file that gets the line "injected N" when the N-th call
//                  is made to fail, "injected N null" when that call returns
//                  null for its caller to handle (malloc and its kin, nothrow
//                  new); a run that leaves it empty saw no fault
//
// The schema and the report are argv[1] and argv[2], or with
// LJ_FAULT_OUTPUT=stdout the last argument and descriptor 1. The descriptors
// of files are learnt when they are opened; reads, writes and closes of any other
// descriptor (the console, /dev/null) are neither counted nor failed.
// libstdc++'s file streams open with fopen64 and close with fclose, whose
// close of the descriptor happens inside the C library, so those are the
// calls caught here, next to open, read, write, writev and close.
//
// Allocations are counted at the outermost call only: operator new calling
// malloc is one allocation. malloc and its kin go on to the C library's or,
// when it is loaded, AddressSanitizer's allocator; every other real function
// is found with dlsym(RTLD_NEXT), so under AddressSanitizer those calls go on
// to its interceptors. Allocations are counted and failed on the thread that
// runs main only: the report's writer thread allocates nothing of its own,
// and what a runtime allocates to start a thread (AddressSanitizer does) is
// not the tool's to handle; counting it would make the counts depend on
// timing. Reads, writes, opens and closes are made by one thread at a time.

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>

namespace {

enum class Kind { kNone, kAlloc, kRead, kWrite, kClose, kOpen };

struct Settings {
  Kind kind = Kind::kNone;
  int error = 0;        // the errno of the failure; 0 for a short transfer
  bool within = false;  // alloc: only within the opening of a file
  int thenError = 0;    // write full, partial: the error of the writes after the N-th
  long thenCount = 0;   // and how many fail so
  long at = 0;          // the call that fails, from 1
  const char* log = nullptr;
};

Settings settings;
bool counting = false;   // from the start of main
pthread_t mainThread;    // the thread that runs main, once counting
long failingWrites = 0;  // write full, partial: the writes after the N-th still to fail
long calls = 0;
const char* schemaPath = nullptr;
const char* reportPath = nullptr;
int schemaFd = -1;
int reportFd = -1;
int allocDepth = 0;  // > 0 inside an allocation function
int openDepth = 0;   // > 0 inside the opening of the schema or the report

template <typename F>
F next(F& cache, const char* name) {
  if (cache == nullptr) {
    cache = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    if (cache == nullptr) abort();
  }
  return cache;
}

#define REAL(name) next(real_##name, #name)

using NewFn = void* (*)(std::size_t);
using NewNothrowFn = void* (*)(std::size_t, const std::nothrow_t&);
using NewAlignedFn = void* (*)(std::size_t, std::align_val_t);
using NewAlignedNothrowFn = void* (*)(std::size_t, std::align_val_t, const std::nothrow_t&);
using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using FopenFn = FILE* (*)(const char*, const char*);
using FcloseFn = int (*)(FILE*);
using CloseFn = int (*)(int);
using ReadFn = ssize_t (*)(int, void*, std::size_t);
using WriteFn = ssize_t (*)(int, const void*, std::size_t);
using WritevFn = ssize_t (*)(int, const struct iovec*, int);
using StartMainFn = int (*)(int (*)(int, char**, char**), int, char**, void (*)(), void (*)(),
                            void (*)(), void*);

NewFn real__Znwm, real__Znam;
NewNothrowFn real__ZnwmRKSt9nothrow_t, real__ZnamRKSt9nothrow_t;
NewAlignedFn real__ZnwmSt11align_val_t, real__ZnamSt11align_val_t;
NewAlignedNothrowFn real__ZnwmSt11align_val_tRKSt9nothrow_t,
    real__ZnamSt11align_val_tRKSt9nothrow_t;
OpenFn real_open, real_open64;
OpenatFn real_openat, real_openat64;
FopenFn real_fopen, real_fopen64;
FcloseFn real_fclose;
CloseFn real_close;
ReadFn real_read;
WriteFn real_write;
WritevFn real_writev;
StartMainFn real___libc_start_main;

// Writes "injected N" (and " null") to the log with raw system calls: nothing here may
// allocate, go through the functions caught above, or change errno.
void logInjection(bool null) {
  if (settings.log == nullptr) return;
  const int saved = errno;
  char line[40] = "injected ";
  char digits[20];
  int n = 0;
  for (long v = calls; v > 0 || n == 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  std::size_t len = strlen(line);
  while (n > 0) line[len++] = digits[--n];
  if (null) {
    memcpy(line + len, " null", 5);
    len += 5;
  }
  line[len++] = '\n';
  const long fd = syscall(SYS_openat, AT_FDCWD, settings.log, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd >= 0) {
    syscall(SYS_write, fd, line, len);
    syscall(SYS_close, fd);
  }
  errno = saved;
}

// Counts a call of `kind` and says whether it is the one to fail.
bool failsNow(Kind kind, bool null = false) {
  if (!counting || settings.kind != kind) return false;
  if (++calls != settings.at) return false;
  logInjection(null);
  return true;
}

// Allocation: counted at the outermost level, and with LJ_FAULT_WITHIN=open
// only while a file is being opened.
// An allocation: counted at the outermost call on the thread that runs main.
class AllocScope {
 public:
  AllocScope() : counted_(onMainThread()), outermost_(counted_ && allocDepth++ == 0) {}
  ~AllocScope() {
    if (counted_) --allocDepth;
  }
  // `null`: the failure is a null result for the caller to handle.
  bool fails(bool null = true) const {
    if (!outermost_ || (settings.within && openDepth == 0)) return false;
    return failsNow(Kind::kAlloc, null);
  }

 private:
  static bool onMainThread() { return counting && pthread_equal(pthread_self(), mainThread); }

  bool counted_;
  bool outermost_;
};

bool isTracked(const char* path) {
  return path != nullptr && ((schemaPath != nullptr && strcmp(path, schemaPath) == 0) ||
                             (reportPath != nullptr && strcmp(path, reportPath) == 0));
}

void learn(const char* path, int fd) {
  if (fd < 0 || !isTracked(path)) return;
  if (schemaPath != nullptr && strcmp(path, schemaPath) == 0) schemaFd = fd;
  if (reportPath != nullptr && strcmp(path, reportPath) == 0) reportFd = fd;
}

void forget(int fd) {
  if (fd == schemaFd) schemaFd = -1;
  if (fd == reportFd) reportFd = -1;
}

// The opening of a tracked file: counted, failed when its turn comes.
class OpenScope {
 public:
  explicit OpenScope(const char* path) : tracked_(isTracked(path)) { openDepth += tracked_; }
  ~OpenScope() { openDepth -= tracked_; }
  bool fails() const { return tracked_ && failsNow(Kind::kOpen); }

 private:
  bool tracked_;
};

// The mode argument of open: there only when a file may be created.
mode_t modeArgument(int flags, va_list args) {
  const bool hasMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return hasMode ? va_arg(args, mode_t) : 0;
}

// An opening of `path` by `open`, which returns a descriptor, or by `fopen`,
// which returns a stream: failed when its turn comes, else learnt.
template <typename Open>
int openTracked(const char* path, const Open& open) {
  const OpenScope scope(path);
  if (scope.fails()) {
    errno = settings.error;
    return -1;
  }
  const int fd = open();
  learn(path, fd);
  return fd;
}

template <typename Fopen>
FILE* fopenTracked(const char* path, const Fopen& fopen) {
  const OpenScope scope(path);
  if (scope.fails()) {
    errno = settings.error;
    return nullptr;
  }
  FILE* file = fopen();
  if (file != nullptr) learn(path, fileno(file));
  return file;
}

void readSettings() {
  const char* kind = getenv("LJ_FAULT_KIND");
  const char* mode = getenv("LJ_FAULT_MODE");
  const char* at = getenv("LJ_FAULT_AT");
  const char* within = getenv("LJ_FAULT_WITHIN");
  settings.log = getenv("LJ_FAULT_LOG");
  if (kind == nullptr || at == nullptr) return;
  static const struct {
    const char* name;
    Kind kind;
  } kinds[] = {{"alloc", Kind::kAlloc},
               {"read", Kind::kRead},
               {"write", Kind::kWrite},
               {"close", Kind::kClose},
               {"open", Kind::kOpen}};
  for (const auto& k : kinds) {
    if (strcmp(kind, k.name) == 0) settings.kind = k.kind;
  }
  // error, thenError and thenCount as in Settings.
  static const struct {
    const char* name;
    int error;
    int thenError;
    long thenCount;
  } modes[] = {{"ENOMEM", ENOMEM, 0, 0}, {"EIO", EIO, 0, 0},
               {"EINTR", EINTR, 0, 0},   {"ENOSPC", ENOSPC, 0, 0},
               {"EACCES", EACCES, 0, 0}, {"EMFILE", EMFILE, 0, 0},
               {"short", 0, 0, 0},       {"full", 0, ENOSPC, LONG_MAX},
               {"partial", 0, EIO, 1}};
  bool known = false;
  for (const auto& m : modes) {
    if (mode == nullptr || strcmp(mode, m.name) != 0) continue;
    settings.error = m.error;
    settings.thenError = m.thenError;
    settings.thenCount = m.thenCount;
    known = true;
  }
  if (settings.kind == Kind::kNone || !known) abort();
  settings.within = within != nullptr && strcmp(within, "open") == 0;
  settings.at = strtol(at, nullptr, 10);
}

int (*realMain)(int, char**, char**);

int countingMain(int argc, char** argv, char** envp) {
  readSettings();
  const char* output = getenv("LJ_FAULT_OUTPUT");
  if (output != nullptr && strcmp(output, "stdout") == 0) {
    if (argc >= 2) schemaPath = argv[argc - 1];
    reportFd = STDOUT_FILENO;
  } else if (argc == 3) {
    schemaPath = argv[1];
    reportPath = argv[2];
  }
  mainThread = pthread_self();
  counting = true;
  return realMain(argc, argv, envp);
}

// A short transfer moves half of what was asked, at least one byte.
std::size_t shortened(std::size_t count) { return count > 1 ? count / 2 : count; }

}  // namespace

extern "C" {

// The C library's allocator, and AddressSanitizer's when it is loaded (its
// functions are found under these names too): the allocation functions
// here call one of them directly, so that finding them never allocates.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
__attribute__((weak)) void* __interceptor_malloc(std::size_t);
__attribute__((weak)) void* __interceptor_calloc(std::size_t, std::size_t);
__attribute__((weak)) void* __interceptor_realloc(void*, std::size_t);
__attribute__((weak)) void* __interceptor_aligned_alloc(std::size_t, std::size_t);
__attribute__((weak)) int __interceptor_posix_memalign(void**, std::size_t, std::size_t);
__attribute__((weak)) void __interceptor_free(void*);

int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, void (*init)(),
                      void (*fini)(), void (*rtldFini)(), void* stackEnd) {
  realMain = main;
  return REAL(__libc_start_main)(countingMain, argc, argv, init, fini, rtldFini, stackEnd);
}

void* malloc(std::size_t size) {
  const AllocScope scope;
  if (scope.fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __interceptor_malloc != nullptr ? __interceptor_malloc(size) : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  const AllocScope scope;
  if (scope.fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __interceptor_calloc != nullptr ? __interceptor_calloc(count, size)
                                         : __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) {
  const AllocScope scope;
  if (scope.fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __interceptor_realloc != nullptr ? __interceptor_realloc(p, size)
                                          : __libc_realloc(p, size);
}

void free(void* p) {
  if (__interceptor_free != nullptr) {
    __interceptor_free(p);
  } else {
    __libc_free(p);
  }
}

void* aligned_alloc(std::size_t align, std::size_t size) {
  const AllocScope scope;
  if (scope.fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __interceptor_aligned_alloc != nullptr ? __interceptor_aligned_alloc(align, size)
                                                : __libc_memalign(align, size);
}

int posix_memalign(void** out, std::size_t align, std::size_t size) {
  const AllocScope scope;
  if (scope.fails()) return ENOMEM;
  if (__interceptor_posix_memalign != nullptr) {
    return __interceptor_posix_memalign(out, align, size);
  }
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(align, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  return openTracked(path, [&] { return REAL(open)(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  return openTracked(path, [&] { return REAL(open64)(path, flags, mode); });
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  return openTracked(path, [&] { return REAL(openat)(dir, path, flags, mode); });
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  return openTracked(path, [&] { return REAL(openat64)(dir, path, flags, mode); });
}

FILE* fopen(const char* path, const char* mode) {
  return fopenTracked(path, [&] { return REAL(fopen)(path, mode); });
}

FILE* fopen64(const char* path, const char* mode) {
  return fopenTracked(path, [&] { return REAL(fopen64)(path, mode); });
}

// A failing close still closes: the descriptor is gone, as after a close
// that reports EIO.
int fclose(FILE* file) {
  const int fd = file != nullptr ? fileno(file) : -1;
  const bool fails = fd >= 0 && fd == reportFd && failsNow(Kind::kClose);
  forget(fd);
  const int result = REAL(fclose)(file);
  if (!fails) return result;
  errno = settings.error;
  return EOF;
}

int close(int fd) {
  const bool fails = fd >= 0 && fd == reportFd && failsNow(Kind::kClose);
  forget(fd);
  const int result = REAL(close)(fd);
  if (!fails) return result;
  errno = settings.error;
  return -1;
}

ssize_t read(int fd, void* buffer, std::size_t count) {
  if (fd < 0 || fd != schemaFd || !failsNow(Kind::kRead)) return REAL(read)(fd, buffer, count);
  if (settings.error == 0) return REAL(read)(fd, buffer, shortened(count));
  errno = settings.error;
  return -1;
}

// Whether a write of the report fails after a fault that lasts.
bool failsFull(int fd) {
  if (fd < 0 || fd != reportFd || failingWrites == 0) return false;
  --failingWrites;
  errno = settings.thenError;
  return true;
}

ssize_t write(int fd, const void* buffer, std::size_t count) {
  if (failsFull(fd)) return -1;
  if (fd < 0 || fd != reportFd || !failsNow(Kind::kWrite)) return REAL(write)(fd, buffer, count);
  failingWrites = settings.thenCount;
  if (settings.error == 0) return REAL(write)(fd, buffer, shortened(count));
  errno = settings.error;
  return -1;
}

// A short writev writes part of its first non-empty piece.
ssize_t writev(int fd, const struct iovec* pieces, int count) {
  if (failsFull(fd)) return -1;
  if (fd < 0 || fd != reportFd || !failsNow(Kind::kWrite)) {
    return REAL(writev)(fd, pieces, count);
  }
  failingWrites = settings.thenCount;
  if (settings.error != 0) {
    errno = settings.error;
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    if (pieces[i].iov_len > 0)
      return REAL(write)(fd, pieces[i].iov_base, shortened(pieces[i].iov_len));
  }
  return REAL(writev)(fd, pieces, count);
}

}  // extern "C"

// operator new and new[] in every form; the delete operators are left to
// the C++ library, as the blocks come from it.
void* operator new(std::size_t size) {
  const AllocScope scope;
  if (scope.fails(false)) throw std::bad_alloc();
  return REAL(_Znwm)(size);
}

void* operator new[](std::size_t size) {
  const AllocScope scope;
  if (scope.fails(false)) throw std::bad_alloc();
  return REAL(_Znam)(size);
}

void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
  const AllocScope scope;
  if (scope.fails()) return nullptr;
  return REAL(_ZnwmRKSt9nothrow_t)(size, tag);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  const AllocScope scope;
  if (scope.fails()) return nullptr;
  return REAL(_ZnamRKSt9nothrow_t)(size, tag);
}

void* operator new(std::size_t size, std::align_val_t align) {
  const AllocScope scope;
  if (scope.fails(false)) throw std::bad_alloc();
  return REAL(_ZnwmSt11align_val_t)(size, align);
}

void* operator new[](std::size_t size, std::align_val_t align) {
  const AllocScope scope;
  if (scope.fails(false)) throw std::bad_alloc();
  return REAL(_ZnamSt11align_val_t)(size, align);
}

void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
  const AllocScope scope;
  if (scope.fails()) return nullptr;
  return REAL(_ZnwmSt11align_val_tRKSt9nothrow_t)(size, align, tag);
}

void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
  const AllocScope scope;
  if (scope.fails()) return nullptr;
  return REAL(_ZnamSt11align_val_tRKSt9nothrow_t)(size, align, tag);
}
