/* A host program's side of the SDK written in C99, as the SDK's users write it: callback tables without context,
 * so each table has functions of its own, recording what reaches them for the test to read. */
#ifndef OVRA_TESTING_C_HOST_H
#define OVRA_TESTING_C_HOST_H

#include "ovra_sender.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { C_HOST_TABLES = 4 };

/* Creates a sender whose events go to table 0..C_HOST_TABLES-1. */
OvraHandle c_host_create(int table, const char* logDir, int heartbeatInterval);
/* Waits up to `millis` until the table has heard `event` ("entry value", e.g. "1 2"); 1 when it has. */
int c_host_wait_for(int table, const char* event, int millis);
/* How many events the table has heard. */
int c_host_event_count(int table);

#ifdef __cplusplus
}
#endif

#endif
