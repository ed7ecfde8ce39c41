/* clock_gettime and the POSIX threads under strict C99. */
#define _POSIX_C_SOURCE 200809L

#include "casting/sdk/testing/c_host.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

/* The longest text is one digit, a space, an 11-character int and the terminator, 14 bytes in all. */
enum { MAX_EVENTS = 64, EVENT_SIZE = 32 };

struct table_events {
  int count;
  char events[MAX_EVENTS][EVENT_SIZE];
};

/* One lock and one condition cover all the tables, so a waiter may be woken by an event of another
   table. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static struct table_events tables[C_HOST_TABLES];

/* The library's threads call in; events past the table's room are dropped (a test never needs them). */
static void record(int table, int entry, int value, int hasValue) {
  struct table_events* t = &tables[table];
  pthread_mutex_lock(&lock);
  if (t->count < MAX_EVENTS) {
    if (hasValue) {
      snprintf(t->events[t->count], EVENT_SIZE, "%d %d", entry, value);
    } else {
      snprintf(t->events[t->count], EVENT_SIZE, "%d", entry);
    }
    ++t->count;
  }
  /* Broadcast, since several waiters may be looking for different events. */
  pthread_cond_broadcast(&changed);
  pthread_mutex_unlock(&lock);
}

/* The callbacks carry no context argument, so a function cannot learn which table it was called
   through. Each table therefore gets its own set of functions with its number pasted in.
   HeartbeatLost drops its count and answers 0. */
#define C_HOST_TABLE(N)                                                                        \
  static void ServerDetected##N(const void* r) { (void)r, record(N, 0, 0, 0); }                \
  static void CallEnd##N(int code) { record(N, 1, code, 1); }                                  \
  static void SessionNotify##N(int value) { record(N, 2, value, 1); }                          \
  static void ScreenLock##N(int locked) { record(N, 3, locked, 1); }                           \
  static void WindowList##N(intptr_t list, int* count) { (void)list, record(N, 4, *count, 1); } \
  static int HeartbeatLost##N(int lost) { return (void)lost, record(N, 5, 0, 0), 0; }          \
  static void HeartbeatRecovered##N(void) { record(N, 6, 0, 0); }                              \
  static void TargetWindowLost##N(void) { record(N, 7, 0, 0); }

C_HOST_TABLE(0)
C_HOST_TABLE(1)
C_HOST_TABLE(2)
C_HOST_TABLE(3)

#define C_HOST_CALLBACKS(N)                                                                            \
  { ServerDetected##N, CallEnd##N, SessionNotify##N, ScreenLock##N, WindowList##N, HeartbeatLost##N, \
    HeartbeatRecovered##N, TargetWindowLost##N }

static const OvraCallbacks callbacks[C_HOST_TABLES] = {C_HOST_CALLBACKS(0), C_HOST_CALLBACKS(1),
                                                       C_HOST_CALLBACKS(2), C_HOST_CALLBACKS(3)};

OvraHandle c_host_create(int table, const char* logDir, int heartbeatInterval) {
  OvraCreatePara para;
  memset(&para, 0, sizeof para);
  /* Checked before the number is used as an index; NULL is also what a failed creation gives. */
  if (table < 0 || table >= C_HOST_TABLES) return NULL;
  para.callbacks = &callbacks[table];
  para.logDir = logDir;
  para.deviceName = "sdk-test";
  para.heartbeatInterval = heartbeatInterval;
  para.heartbeatLostWarn = 1;
  para.heartbeatLostMax = 15;
  return OvraCreateDravikIntfEx(&para);
}

/* The caller must hold the lock. Whole texts are compared, so "5" does not match "5 1". */
static int heard(int table, const char* event) {
  int i;
  for (i = 0; i < tables[table].count; ++i) {
    if (strcmp(tables[table].events[i], event) == 0) return 1;
  }
  return 0;
}

int c_host_wait_for(int table, const char* event, int millis) {
  struct timespec limit;
  int found;
  /* A condition with default attributes measures its deadline on this clock, as an absolute time. */
  clock_gettime(CLOCK_REALTIME, &limit);
  limit.tv_sec += millis / 1000;
  limit.tv_nsec += (long)(millis % 1000) * 1000000L;
  /* The nanoseconds must stay below one second: 2500 ms added at .7 s gives 1.2 s of them, carried
     as one second and .2 s. */
  if (limit.tv_nsec >= 1000000000L) {
    ++limit.tv_sec;
    limit.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&lock);
  /* Looks before waiting, so an event that is already recorded is not missed, and looks again
     after each wake-up. */
  while (!(found = heard(table, event))) {
    if (pthread_cond_timedwait(&changed, &lock, &limit) != 0) {
      /* The event may have been recorded between the timeout and getting the lock back, so look
         once more. */
      found = heard(table, event);
      break;
    }
  }
  pthread_mutex_unlock(&lock);
  return found;
}

int c_host_event_count(int table) {
  int count;
  pthread_mutex_lock(&lock);
  count = tables[table].count;
  pthread_mutex_unlock(&lock);
  return count;
}
