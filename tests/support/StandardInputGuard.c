/* Preloaded into a dynamically linked FFmpeg by tests/e2e/spectrum-descriptors: FFmpeg never
 * opens descriptor 0, so code that closes it has taken it for one of its own (a descriptor field
 * left at 0, say) and would close whatever file the caller gave there. Abort at once, so that the
 * run ends with a signal instead of going on without its standard input. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

int close(int descriptor) {
  static int (*real)(int);
  if (descriptor == STDIN_FILENO) abort();
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
  return real(descriptor);
}
