/* Runs the patched FFmpeg command line's thread queue (fftools/thread_queue.c), which wakes a
 * sender waiting for room only once half the queue is free and lets a sender hold back the
 * receiver's wake-ups over a run of items, through a table of queue sizes, sending modes and
 * receivers: every item must arrive once, in order, with its stream, and each stream's end once.
 * A run that ends before its sender waits for a reply must reach the receiver: if it did not,
 * the check would wait for ever (the test's time limit fails it). A receiver that does not wait
 * gets EAGAIN from an empty queue. */
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>

#include "fftools/objpool.h"
#include "fftools/thread_queue.h"
#include "libavutil/error.h"

enum Sending { kEach, kRunsOfThree, kOneRun };

typedef struct Case {
  const char *name;
  size_t queueSize;
  int streams;
  enum Sending sending;
  int slowReceiver; /* the receiver yields between items, so the queue fills */
} Case;

static const Case cases[] = {
    {"each item, queue of one", 1, 1, kEach, 0},
    {"each item, slow receiver", 8, 1, kEach, 1},
    {"runs of three, queue of two", 2, 1, kRunsOfThree, 0},
    {"runs of three, slow receiver", 8, 1, kRunsOfThree, 1},
    {"one run, fast receiver", 8, 1, kOneRun, 0},
    {"one run, slow receiver, three streams", 8, 3, kOneRun, 1},
    {"runs of three, odd queue, two streams", 5, 2, kRunsOfThree, 1},
};

#define ITEMS 20000

static void *AllocItem(void) { return calloc(1, sizeof(int)); }
static void ResetItem(void *item) { *(int *)item = 0; }
static void FreeItem(void **item) {
  free(*item);
  *item = NULL;
}
static void MoveItem(void *to, void *from) {
  *(int *)to = *(int *)from;
  *(int *)from = 0;
}

static ThreadQueue *NewQueue(unsigned streams, size_t size) {
  return tq_alloc(streams, size, objpool_alloc(AllocItem, ResetItem, FreeItem), MoveItem);
}

typedef struct Sender {
  const Case *c;
  ThreadQueue *queue;
  int failed;
} Sender;

static void *Send(void *arg) {
  Sender *s = arg;
  for (int i = 0; i < ITEMS; i++) {
    int item = i + 1;
    const unsigned stream = (unsigned)i % (unsigned)s->c->streams;
    const int ret = s->c->sending == kEach ? tq_send(s->queue, stream, &item)
                                           : tq_send_in_run(s->queue, stream, &item);
    if (ret < 0) s->failed = 1;
    if (s->c->sending == kRunsOfThree && i % 3 == 2) tq_send_run_end(s->queue);
  }
  tq_send_run_end(s->queue);
  for (int stream = 0; stream < s->c->streams; stream++) tq_send_finish(s->queue, stream);
  return NULL;
}

static int RunCase(const Case *c) {
  Sender sender = {.c = c, .queue = NewQueue((unsigned)c->streams, c->queueSize)};
  int failures = 0, next = 1, ends = 0, item = 0, stream = -1;
  pthread_t thread;
  if (!sender.queue) return 1;
  pthread_create(&thread, NULL, Send, &sender);
  for (;;) {
    const int ret = tq_receive(sender.queue, &stream, &item);
    if (ret == AVERROR_EOF && stream < 0) break;
    if (ret == AVERROR_EOF) {
      ends++;
      if (next <= ITEMS) {
        printf("%s: stream %d ended before item %d\n", c->name, stream, next);
        failures++;
      }
      continue;
    }
    if (ret < 0 || item != next || stream != (next - 1) % c->streams) {
      printf("%s: item %d (stream %d) where %d was due\n", c->name, item, stream, next);
      failures++;
      break;
    }
    next++;
    if (c->slowReceiver) sched_yield();
  }
  pthread_join(thread, NULL);
  if (next != ITEMS + 1 || ends != c->streams || sender.failed) {
    printf("%s: %d items and %d ends arrived\n", c->name, next - 1, ends);
    failures++;
  }
  tq_free(&sender.queue);
  return failures;
}

/* A sender sends less than half a queue in a run, ends the run and waits for the receiver's
 * answer on a second queue: the run's items must wake the receiver. */
typedef struct Exchange {
  ThreadQueue *requests, *answers;
  int rounds;
} Exchange;

static void *Answer(void *arg) {
  Exchange *e = arg;
  int item, stream;
  while (tq_receive(e->requests, &stream, &item) >= 0) {
    item = -item;
    if (tq_send(e->answers, 0, &item) < 0) break;
  }
  tq_send_finish(e->answers, 0);
  return NULL;
}

static int RunExchange(void) {
  Exchange e = {NewQueue(1, 8), NewQueue(1, 8), 2000};
  int failures = 0, stream;
  pthread_t thread;
  pthread_create(&thread, NULL, Answer, &e);
  for (int i = 1; i <= e.rounds && !failures; i++) {
    int item = i;
    tq_send_in_run(e.requests, 0, &item);
    tq_send_run_end(e.requests);
    if (tq_receive(e.answers, &stream, &item) < 0 || item != -i) {
      printf("a run's end: no answer to request %d\n", i);
      failures++;
    }
  }
  tq_send_finish(e.requests, 0);
  pthread_join(thread, NULL);
  tq_free(&e.requests);
  tq_free(&e.answers);
  return failures;
}

static int RunTryReceive(void) {
  ThreadQueue *queue = NewQueue(1, 4);
  int failures = 0, item = 7, stream;
  if (tq_try_receive(queue, &stream, &item) != AVERROR(EAGAIN)) failures++;
  tq_send(queue, 0, &item);
  item = 0;
  if (tq_try_receive(queue, &stream, &item) != 0 || item != 7 || stream != 0) failures++;
  tq_send_finish(queue, 0);
  if (tq_try_receive(queue, &stream, &item) != AVERROR_EOF || stream != 0) failures++;
  if (tq_try_receive(queue, &stream, &item) != AVERROR_EOF || stream != -1) failures++;
  if (failures) printf("receiving without waiting: %d wrong answers\n", failures);
  tq_free(&queue);
  return failures;
}

int main(void) {
  int failures = 0;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const int caseFailures = RunCase(&cases[i]);
    printf("%s: %s\n", cases[i].name, caseFailures ? "FAILED" : "ok");
    failures += caseFailures;
  }
  failures += RunExchange();
  failures += RunTryReceive();
  return failures ? 1 : 0;
}
