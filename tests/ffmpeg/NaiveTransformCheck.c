/* Compares the small naive transform of the patched FFmpeg's libavutil, which GCC and Clang
 * compute eight outputs at a time with vector types (with AVX where the processor has it), with
 * the plain loop it replaced, on random input: every output must be the same, bit for bit, for
 * each length, direction and output stride in the table (outputs next to each other are stored
 * a vector at a time, others one by one). Real input (every imaginary part zero, as in the
 * picture's windows) takes a path without the zero products, whose outputs may differ only in
 * the sign of a zero: they must be equal in value. Real input with one NaN imaginary part must
 * not: its NaN reaches every output. The lengths are those for which libavutil has no other
 * transform (primes and 7 x 7, the factor of the picture's 4410-point windows), on both sides of
 * a multiple of the block of eight; each case runs with the processor's flags and without AVX,
 * and checks that libavutil chose the naive transform's version for them. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libavutil/cpu.h"
#include "libavutil/log.h"
#include "libavutil/mem.h"
#include "libavutil/tx.h"

/* What av_tx_init() logs of the transform it chose. */
static char chosen[65536];
static size_t chosenLength;

static void KeepLog(void *context, int level, const char *format, va_list arguments) {
  (void)context;
  (void)level;
  if (chosenLength < sizeof chosen - 1) {
    const int length =
        vsnprintf(chosen + chosenLength, sizeof chosen - chosenLength, format, arguments);
    if (length > 0) chosenLength += (size_t)length;
    if (chosenLength > sizeof chosen - 1) chosenLength = sizeof chosen - 1;
  }
}

/* The loop as the release has it: factors of the product i * j, the value last computed for
 * each product, and each output's products added in the order of the inputs. */
static void PlainTransform(int length, int inverse, const AVComplexFloat *input,
                           AVComplexFloat *output) {
  const double phase = inverse ? 2.0 * M_PI / length : -2.0 * M_PI / length;
  AVComplexFloat *factors = malloc((size_t)length * length * sizeof *factors);
  for (int i = 0; i < length; i++) {
    for (int j = 0; j < length; j++) {
      const double factor = phase * i * j;
      factors[i * j] = (AVComplexFloat){(float)cos(factor), (float)sin(factor)};
    }
  }
  for (int i = 0; i < length; i++) {
    AVComplexFloat sum = {0, 0};
    for (int j = 0; j < length; j++) {
      const AVComplexFloat a = input[j], b = factors[i * j];
      sum.re += a.re * b.re - a.im * b.im;
      sum.im += a.re * b.im + a.im * b.re;
    }
    output[i] = sum;
  }
  free(factors);
}

/* The same random input in every run: xorshift, in [-1, 1). */
static float RandomSample(uint32_t *state) {
  *state ^= *state << 13;
  *state ^= *state >> 17;
  *state ^= *state << 5;
  return (float)(*state >> 8) / (float)(1 << 23) - 1.0f;
}

struct Case {
  int length;
  int inverse;
  int stride; /* in values */
};

/* The imaginary parts of the input: random, zero, zero with alternating signs, or zero but for a
 * NaN, at the first, the second, the last or the middle input in the rounds. */
enum Input { kComplex, kReal, kSignedZeros, kNaN };
static const char *const inputNames[] = {"complex", "real", "real with -0", "real with a NaN"};

static float ImaginaryPart(enum Input kind, int n, int length, int round, uint32_t *state) {
  const int nan[] = {0, 1, length - 1, length / 2};
  if (kind == kComplex) return RandomSample(state);
  if (kind == kNaN) return n == nan[round % 4] ? NAN : 0.0f;
  return kind == kSignedZeros && n % 2 ? -0.0f : 0.0f;
}

/* The same value: bit for bit, or for real input equal (a zero's sign aside), a NaN for a NaN. */
static int Same(enum Input kind, float a, float b) {
  if (kind == kNaN) return a == b || (isnan(a) && isnan(b));
  return kind == kComplex ? memcmp(&a, &b, sizeof a) == 0 : a == b;
}

static int Check(struct Case c, enum Input kind, int withoutAvx) {
  const char *direction = c.inverse ? "inverse" : "forward";
  const int flags = av_get_cpu_flags();
  /* The version for AVX where the processor has it and it is not turned off (x86 only). */
  const int avx = !withoutAvx && (flags & AV_CPU_FLAG_AVX);
  AVTXContext *context = NULL;
  av_tx_fn transform = NULL;
  const float scale = 1.0f;
  chosenLength = 0;
  chosen[0] = '\0';
  if (withoutAvx) av_force_cpu_flags(flags & ~AV_CPU_FLAG_AVX);
  const int initFailed =
      av_tx_init(&context, &transform, AV_TX_FLOAT_FFT, c.inverse, c.length, &scale, 0) < 0;
  av_force_cpu_flags(-1);
  if (initFailed) {
    printf("length %d, %s: av_tx_init failed\n", c.length, direction);
    return 1;
  }
  int failed = 0;
  /* The log lists the candidates, then the tree of the chosen transforms from the top, each
   * with its name and a blank. */
  static const char treeTitle[] = "Transform tree:\n";
  const char *naive = avx ? "fft_naive_small_avx_float_c " : "fft_naive_small_float_c ";
  const char *tree = strstr(chosen, treeTitle);
  if (tree != NULL) {
    tree += strlen(treeTitle);
    tree += strspn(tree, " ");
  }
  if (tree == NULL || strncmp(tree, naive, strlen(naive)) != 0) {
    printf("length %d, %s: libavutil chose another transform than %s: %.60s\n", c.length,
           direction, naive, tree != NULL ? tree : "none");
    failed = 1;
  }
  AVComplexFloat *input = av_malloc_array(c.length, sizeof *input);
  AVComplexFloat *output = av_malloc_array((size_t)c.length * c.stride, sizeof *output);
  AVComplexFloat *expected = av_malloc_array(c.length, sizeof *expected);
  uint32_t state = 0x9e3779b9u ^ (uint32_t)(c.length * 2 + c.inverse);
  for (int round = 0; round < 4 && !failed; round++) {
    for (int n = 0; n < c.length; n++) {
      input[n].re = RandomSample(&state);
      input[n].im = ImaginaryPart(kind, n, c.length, round, &state);
    }
    /* Between the outputs, the values are left as they were: every bit set. */
    memset(output, 0xff, (size_t)c.length * c.stride * sizeof *output);
    transform(context, output, input, (ptrdiff_t)c.stride * sizeof *output);
    PlainTransform(c.length, c.inverse, input, expected);
    for (size_t k = 0; k < (size_t)c.length * c.stride && !failed; k++) {
      static const uint32_t untouched[2] = {UINT32_MAX, UINT32_MAX};
      if (k % c.stride != 0 && memcmp(&output[k], untouched, sizeof untouched) != 0) {
        printf("length %d, %s, stride %d: value %zu between the outputs was overwritten\n",
               c.length, direction, c.stride, k);
        failed = 1;
      }
    }
    for (int k = 0; k < c.length && !failed; k++) {
      const AVComplexFloat value = output[(size_t)k * c.stride];
      if (!Same(kind, value.re, expected[k].re) || !Same(kind, value.im, expected[k].im)) {
        printf("length %d, %s, stride %d, %s input%s: output %d is %.9g%+.9gi, the plain loop "
               "gives %.9g%+.9gi\n",
               c.length, direction, c.stride, inputNames[kind],
               withoutAvx ? ", without AVX" : "", k, value.re, value.im, expected[k].re,
               expected[k].im);
        failed = 1;
      }
    }
  }
  av_free(input);
  av_free(output);
  av_free(expected);
  av_tx_uninit(&context);
  return failed;
}

int main(void) {
  static const struct Case cases[] = {
      {11, 0, 1}, {11, 1, 1},  {13, 0, 1},   {17, 1, 1}, {23, 0, 1}, {49, 0, 1}, {49, 1, 1},
      {97, 0, 1}, {251, 1, 1}, {1021, 0, 1}, {49, 0, 2}, {13, 1, 3}, {97, 1, 2},
  };
  av_log_set_level(AV_LOG_DEBUG);
  av_log_set_callback(KeepLog);
  int failures = 0, count = 0;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    for (enum Input kind = kComplex; kind <= kNaN; kind++) {
      for (int withoutAvx = 0; withoutAvx <= 1; withoutAvx++) {
        failures += Check(cases[i], kind, withoutAvx);
        count++;
      }
    }
  }
  printf("naive transform: %d passed, %d failed\n", count - failures, failures);
  return failures != 0;
}
