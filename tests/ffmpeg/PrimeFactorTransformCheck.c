/* Compares the patched FFmpeg's transforms with the unpatched release's, bit for bit: the small
 * naive transform summed several vectors at a time, its outputs stored and its input checked with
 * vectors, and the prime-factor transform's 2-, 5- and 9-point transforms run across rows and
 * its values gathered and scattered with vectors, with AVX, without it (SSE2) and without any of
 * the processor's features FFmpeg's own code chooses between. Built twice from this file: linked to
 * the release's libavutil (RELEASE_TRANSFORMS) it writes the outputs of the case named on its
 * command line; linked to the patched one it runs that program (named by the environment's
 * KELVANE_RELEASE_TRANSFORMS) for each case and compares. The
 * lengths are the picture's 4410 and 1024 points and others whose factors take the rows' code,
 * with row counts and lengths that leave a part of a vector over, and outputs a value apart or
 * further (the scatter's plain loop). Input whose imaginary parts are all zero takes the naive
 * transform's path without their products, whose outputs may differ from the release's only in
 * the sign of a zero: there the values must be equal. Real input with one NaN imaginary part
 * must take the full products, which carry the NaN to outputs the other path would leave
 * finite. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libavutil/cpu.h"
#include "libavutil/log.h"
#include "libavutil/mem.h"
#include "libavutil/tx.h"

enum Input { kComplex, kReal, kZeros, kSubnormal, kInfinite, kNaN };
static const char *const inputNames[] = {"complex",  "real",     "zero",
                                         "subnormal", "infinite", "real with a NaN"};
enum { kRounds = 3 };

/* The same input in both programs: xorshift, in [-1, 1). */
static float RandomSample(uint32_t *state) {
  *state ^= *state << 13;
  *state ^= *state >> 17;
  *state ^= *state << 5;
  return (float)(*state >> 8) / (float)(1 << 23) - 1.0f;
}

static void MakeInput(enum Input kind, int length, uint32_t *state, AVComplexFloat *input) {
  for (int n = 0; n < length; n++) {
    float re = RandomSample(state), im = RandomSample(state);
    if (kind == kReal || kind == kNaN) im = 0;
    if (kind == kNaN && n == length / 3) im = NAN;
    if (kind == kZeros) re = im = 0;
    if (kind == kSubnormal) re *= 1e-39f, im *= 1e-39f;
    if (kind == kInfinite && n % 7 == 3) re = n % 2 ? INFINITY : -INFINITY;
    input[n] = (AVComplexFloat){re, im};
  }
}

/* The transform's outputs for kRounds inputs of the kind, with the CPU flags less `off`, each
 * output `stride` values after the one before (the values between them left zero). */
static AVComplexFloat *Transform(int length, int inverse, int stride, int off, enum Input kind) {
  AVTXContext *context = NULL;
  av_tx_fn transform = NULL;
  const float scale = 1.0f;
  const int flags = av_get_cpu_flags();
  av_force_cpu_flags(off == -1 ? 0 : flags & ~off);
  const int failed =
      av_tx_init(&context, &transform, AV_TX_FLOAT_FFT, inverse, length, &scale, 0) < 0;
  av_force_cpu_flags(-1);
  if (failed) return NULL;
  AVComplexFloat *input = av_malloc_array(length, sizeof *input);
  AVComplexFloat *output = av_calloc((size_t)length * stride * kRounds, sizeof *output);
  uint32_t state = 0x9e3779b9u ^ (uint32_t)(length * 2 + inverse);
  for (int round = 0; round < kRounds; round++) {
    MakeInput(kind, length, &state, input);
    transform(context, output + (size_t)round * length * stride, input,
              (ptrdiff_t)stride * sizeof *output);
  }
  av_free(input);
  av_tx_uninit(&context);
  return output;
}

#ifdef RELEASE_TRANSFORMS
/* LENGTH INVERSE STRIDE OFF KIND: the release's outputs on standard output. */
int main(int argc, char **argv) {
  av_log_set_level(AV_LOG_QUIET);
  if (argc != 6) return 2;
  const int length = atoi(argv[1]), stride = atoi(argv[3]);
  AVComplexFloat *output =
      Transform(length, atoi(argv[2]), stride, atoi(argv[4]), atoi(argv[5]));
  if (output == NULL) return 1;
  const size_t count = (size_t)length * stride * kRounds;
  const int written = fwrite(output, sizeof *output, count, stdout) == count;
  av_free(output);
  return written ? 0 : 1;
}
#else
/* The same value: bit for bit, or with every imaginary input zero, or all but a NaN, equal (a
 * zero's sign aside, any NaN for a NaN). */
static int Same(enum Input kind, float a, float b) {
  if (kind == kReal || kind == kZeros || kind == kNaN) return a == b || (isnan(a) && isnan(b));
  return memcmp(&a, &b, sizeof a) == 0;
}

struct Case {
  int length;
  int inverse;
  int stride; /* in values */
};

/* The processor's features turned off: none, AVX, and all of them (-1). */
static const struct {
  int off;
  const char *name;
} variants[] = {{0, "with the processor's flags"}, {AV_CPU_FLAG_AVX, "without AVX"},
                {-1, "without any flags"}};

static int Check(const char *release, struct Case c, size_t variant, enum Input kind) {
  const char *direction = c.inverse ? "inverse" : "forward";
  const size_t count = (size_t)c.length * c.stride * kRounds;
  char command[4096];
  snprintf(command, sizeof command, "'%s' %d %d %d %d %d", release, c.length, c.inverse,
           c.stride, variants[variant].off, kind);
  AVComplexFloat *expected = av_malloc_array(count, sizeof *expected);
  FILE *pipe = popen(command, "r");
  const size_t read = pipe != NULL ? fread(expected, sizeof *expected, count, pipe) : 0;
  const int status = pipe != NULL ? pclose(pipe) : -1;
  AVComplexFloat *output = Transform(c.length, c.inverse, c.stride, variants[variant].off, kind);
  int failed = 0;
  if (read != count || status != 0 || output == NULL) {
    printf("length %d, %s: %s\n", c.length, direction,
           output == NULL ? "av_tx_init failed" : "the release's program gave no outputs");
    failed = 1;
  }
  for (size_t k = 0; k < count && !failed; k++) {
    if (!Same(kind, output[k].re, expected[k].re) || !Same(kind, output[k].im, expected[k].im)) {
      printf("length %d, %s, stride %d, %s input, %s: value %zu of round %zu is "
             "%.9g%+.9gi, the release's %.9g%+.9gi\n",
             c.length, direction, c.stride, inputNames[kind], variants[variant].name,
             k % ((size_t)c.length * c.stride), k / ((size_t)c.length * c.stride), output[k].re,
             output[k].im, expected[k].re, expected[k].im);
      failed = 1;
    }
  }
  av_free(output);
  av_free(expected);
  return failed;
}

int main(void) {
  /* 4410 = 49 x 2 x 5 x 9 (rows of 9, 5 and 2 points, 490, 98 and 49 of them), 2205 = 49 x 5 x
   * 9, 490 and 90 with 5- and 2-point rows, 45, 18 and 135 with a 9- or 5-point second stage,
   * 315 with a 7-point one, 10 with fewer rows than a vector's lanes, 1024 without a prime
   * factor; 4410 and 45 with outputs apart, which the plain loop scatters. */
  static const struct Case cases[] = {
      {4410, 0, 1}, {4410, 1, 1}, {1024, 0, 1}, {2205, 0, 1}, {490, 1, 1}, {90, 0, 1},
      {45, 0, 1},   {18, 1, 1},   {135, 0, 1},  {315, 0, 1},  {10, 0, 1},  {49, 0, 1},
      {4410, 0, 2}, {45, 1, 3},
  };
  const char *release = getenv("KELVANE_RELEASE_TRANSFORMS");
  if (release == NULL) {
    fprintf(stderr, "prime-factor transform: KELVANE_RELEASE_TRANSFORMS names no program\n");
    return 2;
  }
  av_log_set_level(AV_LOG_QUIET);
  int failures = 0, count = 0;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    for (size_t variant = 0; variant < sizeof variants / sizeof variants[0]; variant++) {
      for (enum Input kind = kComplex; kind <= kNaN; kind++) {
        failures += Check(release, cases[i], variant, kind);
        count++;
      }
    }
  }
  printf("prime-factor transform: %d passed, %d failed\n", count - failures, failures);
  return failures != 0;
}
#endif
