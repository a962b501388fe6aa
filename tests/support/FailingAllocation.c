/* Preloaded into a dynamically linked FFmpeg by tests/e2e/allocation-sweep: fails one allocation,
 * the Nth call of malloc, calloc, realloc, posix_memalign, aligned_alloc or memalign, as an
 * exhausted memory limit would. KELVANE_FAIL_ALLOCATION names N (none: nothing fails).
 * KELVANE_ALLOCATION_REPORT names a file that gets, at exit, the number of calls and the number
 * made before the first thread started (until then the order of the calls is the same in every
 * run, so each N fails the same allocation). glibc's own entry points do the work, so nothing
 * here allocates. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *old, size_t size);
extern void *__libc_memalign(size_t alignment, size_t size);

static atomic_long calls;
static atomic_long beforeThreads = -1;

/* Whether this call is the one to fail. With KELVANE_ALLOCATION_TRACE set, the failed call's
 * callers go to standard error, to find the code that mishandles the failure. */
static int Fails(void) {
  static long failAt = -1;
  if (failAt < 0) {
    const char *text = getenv("KELVANE_FAIL_ALLOCATION");
    failAt = text != NULL ? atol(text) : 0;
  }
  const long call = atomic_fetch_add(&calls, 1) + 1;
  if (call != failAt) return 0;
  if (getenv("KELVANE_ALLOCATION_TRACE") != NULL) {
    void *callers[32];
    backtrace_symbols_fd(callers, backtrace(callers, 32), STDERR_FILENO);
  }
  return 1;
}

void *malloc(size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_calloc(count, size);
}

void *realloc(void *old, size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_realloc(old, size);
}

void *memalign(size_t alignment, size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void **result, size_t alignment, size_t size) {
  void *memory = memalign(alignment, size);
  if (memory == NULL) return ENOMEM;
  *result = memory;
  return 0;
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                   void *argument) {
  static int (*real)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
  long none = -1;
  atomic_compare_exchange_strong(&beforeThreads, &none, atomic_load(&calls));
  if (real == NULL) real = dlsym(RTLD_NEXT, "pthread_create");
  return real(thread, attributes, start, argument);
}

__attribute__((destructor)) static void Report(void) {
  const char *path = getenv("KELVANE_ALLOCATION_REPORT");
  if (path == NULL) return;
  char line[64];
  const long total = atomic_load(&calls);
  const long early = atomic_load(&beforeThreads);
  const int length = snprintf(line, sizeof line, "%ld %ld\n", total, early < 0 ? total : early);
  const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) return;
  if (write(file, line, (size_t)length) < 0) {
  }
  close(file);
}
