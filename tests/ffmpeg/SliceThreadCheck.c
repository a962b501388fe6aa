/* Runs the patched FFmpeg's slice threads (libavutil's pool behind a filter graph's and a
 * scaler's threads) through a table of pools and calls: every call must run each of its jobs
 * exactly once, on no more threads than it has jobs, with thread numbers below the pool's; a pool
 * without a main function must start no worker before a call needs it, and only as many as the
 * most jobs of a call so far need beside the caller's thread; a pool with a main function must
 * start its workers at once and run the jobs while the main function runs. The process's threads
 * are counted in /proc/self/task. */
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#include "libavutil/slicethread.h"

#define MAX_JOBS 200
#define MAX_CALLS 8

typedef struct Case {
  const char *name;
  int threads;      /* asked of the pool (0: as many as the processors) */
  int withMain;     /* whether the pool has a main function */
  int jobs[MAX_CALLS]; /* each call's jobs, up to a 0 */
} Case;

static const Case cases[] = {
    {"one thread", 1, 0, {1, 5, 64, 0}},
    {"two threads", 2, 0, {1, 2, 3, 1, 0}},
    {"few jobs on many threads", 16, 0, {1, 2, 4, 0}},
    {"growing calls", 12, 0, {1, 3, 3, 7, 12, 200, 0}},
    {"shrinking calls", 9, 0, {200, 9, 2, 1, 0}},
    {"as many as the processors", 0, 0, {1, 4, 200, 0}},
    {"main function", 4, 1, {1, 4, 17, 0}},
};

typedef struct Run {
  atomic_int counts[MAX_JOBS];
  atomic_int badThread;
  pthread_t threads[MAX_JOBS];
  atomic_int nbThreads;
  pthread_mutex_t lock;
  int poolThreads;
  atomic_int mainRuns;
} Run;

static int TaskCount(void) {
  DIR *folder = opendir("/proc/self/task");
  int count = 0;
  if (!folder) return -1;
  for (struct dirent *entry; (entry = readdir(folder));)
    if (entry->d_name[0] != '.') count++;
  closedir(folder);
  return count;
}

static void Worker(void *priv, int jobnr, int threadnr, int nb_jobs, int nb_threads) {
  Run *run = priv;
  const pthread_t self = pthread_self();
  int known = 0;
  if (jobnr < 0 || jobnr >= nb_jobs || jobnr >= MAX_JOBS || threadnr < 0 ||
      threadnr >= nb_threads || nb_threads > run->poolThreads)
    atomic_store(&run->badThread, 1);
  else
    atomic_fetch_add(&run->counts[jobnr], 1);
  pthread_mutex_lock(&run->lock);
  for (int i = 0; i < run->nbThreads; i++) known |= pthread_equal(run->threads[i], self);
  if (!known && run->nbThreads < MAX_JOBS) run->threads[run->nbThreads++] = self;
  pthread_mutex_unlock(&run->lock);
}

/* The main function takes no job: the workers run them all. */
static void Main(void *priv) {
  Run *run = priv;
  atomic_fetch_add(&run->mainRuns, 1);
}

/* The threads of the last case's pool may still be listed for a moment after they were joined:
 * each case starts once the process is down to its own thread. */
static int OnlyThread(void) {
  while (TaskCount() > 1) sched_yield();
  return TaskCount();
}

static int RunCase(const Case *c) {
  static Run run;
  AVSliceThread *pool = NULL;
  const int before = OnlyThread();
  int failures = 0, mostJobs = 0;
  memset(&run, 0, sizeof run);
  pthread_mutex_init(&run.lock, NULL);
  run.poolThreads = avpriv_slicethread_create(&pool, &run, Worker, c->withMain ? Main : NULL,
                                              c->threads);
  if (run.poolThreads < 1 || !pool) {
    printf("%s: the pool was not made (%d)\n", c->name, run.poolThreads);
    return 1;
  }
  if (c->threads && run.poolThreads != c->threads) {
    printf("%s: %d threads instead of %d\n", c->name, run.poolThreads, c->threads);
    failures++;
  }
  const int started = TaskCount() - before;
  const int expected = c->withMain ? run.poolThreads : 0;
  if (started != expected) {
    printf("%s: %d workers when made, expected %d\n", c->name, started, expected);
    failures++;
  }
  for (int call = 0; call < MAX_CALLS && c->jobs[call]; call++) {
    const int jobs = c->jobs[call];
    const int callerRuns = !c->withMain;
    for (int i = 0; i < MAX_JOBS; i++) atomic_store(&run.counts[i], 0);
    run.nbThreads = 0;
    avpriv_slicethread_execute(pool, jobs, c->withMain);
    for (int i = 0; i < MAX_JOBS; i++) {
      const int want = i < jobs ? 1 : 0;
      if (atomic_load(&run.counts[i]) != want) {
        printf("%s, call %d: job %d ran %d times\n", c->name, call, i,
               atomic_load(&run.counts[i]));
        failures++;
      }
    }
    if (atomic_load(&run.badThread)) {
      printf("%s, call %d: a job had a number outside the call's\n", c->name, call);
      failures++;
    }
    if (run.nbThreads > jobs || run.nbThreads > run.poolThreads) {
      printf("%s, call %d: %d threads ran %d jobs\n", c->name, call, run.nbThreads, jobs);
      failures++;
    }
    if (c->withMain && atomic_load(&run.mainRuns) != call + 1) {
      printf("%s, call %d: the main function ran %d times\n", c->name, call,
             atomic_load(&run.mainRuns));
      failures++;
    }
    if (jobs > mostJobs) mostJobs = jobs;
    const int need = mostJobs < run.poolThreads ? mostJobs : run.poolThreads;
    const int workers = TaskCount() - before;
    const int wanted = c->withMain ? run.poolThreads : need - callerRuns;
    if (workers != wanted) {
      printf("%s, call %d: %d workers after a call of %d jobs, expected %d\n", c->name, call,
             workers, jobs, wanted);
      failures++;
    }
  }
  avpriv_slicethread_free(&pool);
  if (pool) {
    printf("%s: the pool was not freed\n", c->name);
    failures++;
  }
  pthread_mutex_destroy(&run.lock);
  return failures;
}

int main(void) {
  int failures = 0;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const int caseFailures = RunCase(&cases[i]);
    printf("%s: %s\n", cases[i].name, caseFailures ? "FAILED" : "ok");
    failures += caseFailures;
  }
  return failures ? 1 : 0;
}
