/* A C99 host built against an installed tree with pkg-config: it links, loads the whole library chain, creates a
 * real sender and uses every record and constant of the header the way its comments say. Prints "version V" and
 * "sender ready". Argument: an empty folder for the logs. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <ovra_sender.h>

/* The records as a C compiler lays them out must match the sizes and offsets the header gives: a mismatch does
 * not compile. */
#define LAYOUT(name, condition) typedef char layout_##name[(condition) ? 1 : -1]
LAYOUT(receiver_size, sizeof(OvraReceiverRecord) == 164);
LAYOUT(receiver_ip, offsetof(OvraReceiverRecord, ip) == 64);
LAYOUT(receiver_port, offsetof(OvraReceiverRecord, port) == 80);
LAYOUT(receiver_name, offsetof(OvraReceiverRecord, name) == 82);
LAYOUT(receiver_ft, offsetof(OvraReceiverRecord, ft) == 152);
LAYOUT(receiver_resolution, offsetof(OvraReceiverRecord, maxResolution) == 156);
LAYOUT(receiver_framerate, offsetof(OvraReceiverRecord, maxFramerate) == 160);
LAYOUT(window_size, sizeof(OvraWindowRecord) == 307340);
LAYOUT(window_title, offsetof(OvraWindowRecord, title) == 4 &&
                         sizeof(((OvraWindowRecord*)0)->title) == OVRA_WINDOW_TITLE_SIZE);
LAYOUT(window_icon, offsetof(OvraWindowRecord, icon) == 132 &&
                        sizeof(((OvraWindowRecord*)0)->icon) == OVRA_WINDOW_ICON_SIZE);
LAYOUT(window_icon_size, offsetof(OvraWindowRecord, iconSize) == 307332);

/* Distinct case labels: two codes that came to share a value would not compile. */
static const char* EndName(int code) {
  switch (code) {
    case OVRA_END_LOCAL: return "local";
    case OVRA_END_RECEIVER_HUNG_UP: return "receiver hung up";
    case OVRA_LOGIN_NO_PIN: return "no pin";
    case OVRA_END_NO_ANSWER: return "no answer";
    case OVRA_END_HEARTBEATS_LOST: return "heartbeats lost";
    case OVRA_END_NO_SESSION: return "no session";
    case OVRA_END_VIDEO_STOPPED: return "video stopped";
    case OVRA_END_TARGET_GONE: return "target gone";
    case OVRA_END_HEARTBEAT_ERROR: return "heartbeat error";
    case OVRA_END_MEDIA_NOT_STARTED: return "media not started";
    default: return "the receiver's error";
  }
}

static void OnServerDetected(const void* record) {
  const OvraReceiverRecord* r = (const OvraReceiverRecord*)record;
  printf("receiver %.*s at %.*s:%u\n", (int)sizeof r->name, r->name, (int)sizeof r->ip, r->ip, (unsigned)r->port);
}
static void OnCallEnd(int code) { printf("call end %d (%s)\n", code, EndName(code)); }
static void OnSessionNotify(int value) { (void)value; }
static void OnScreenLock(int locked) { (void)locked; }
static void OnWindowList(intptr_t list, int* count) {
  const OvraWindowRecord* records = (const OvraWindowRecord*)list;
  printf("window list of %d, first %s\n", *count, *count > 0 ? records[0].title : "none");
}
static int OnHeartbeatLost(int lost) { return lost > 5; }
static void OnHeartbeatRecovered(void) {}

static int Fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  return 1;
}

/* The list as OvraGetWindowList takes it: OVRA_MAX_WINDOWS pointers to records the caller allocates. */
static int ReadWindowList(OvraHandle sender) {
  OvraWindowRecord* records = calloc(OVRA_MAX_WINDOWS, sizeof *records);
  OvraWindowRecord* slots[OVRA_MAX_WINDOWS];
  int i, count, ok;
  if (records == NULL) return Fail("no memory for the window list");
  for (i = 0; i < OVRA_MAX_WINDOWS; ++i) slots[i] = &records[i];
  count = OvraGetWindowList(sender, (intptr_t)slots);
  ok = count >= 0 && count <= OVRA_MAX_WINDOWS;
  for (i = 0; ok && i < count; ++i) ok = memchr(records[i].title, '\0', sizeof records[i].title) != NULL;
  free(records);
  return ok ? 0 : Fail("the window list broke its contract");
}

static int CheckVersion(void) {
  char composed[32];
  snprintf(composed, sizeof composed, "%d.%d.%d", OVRA_SENDER_VERSION_MAJOR, OVRA_SENDER_VERSION_MINOR,
           OVRA_SENDER_VERSION_PATCH);
  if (strcmp(composed, OVRA_SENDER_VERSION_STRING) != 0) return Fail("the version macros disagree");
  printf("version %s\n", OVRA_SENDER_VERSION_STRING);
  return 0;
}

int main(int argc, char** argv) {
  static const OvraCallbacks callbacks = {OnServerDetected, OnCallEnd,       OnSessionNotify,      OnScreenLock,
                                          OnWindowList,     OnHeartbeatLost, OnHeartbeatRecovered, NULL};
  OvraCreatePara para = {0};
  OvraHandle sender;
  OvraLastEnd end;
  char microphone[OVRA_MICPHONE_NAME_SIZE];
  if (argc != 2) return 2;
  if (CheckVersion() != 0) return 1;
  para.callbacks = &callbacks;
  para.logDir = argv[1];
  para.deviceName = "installed";
  para.heartbeatInterval = 2;
  para.heartbeatLostWarn = 2;
  para.heartbeatLostMax = 15;
  sender = OvraCreateDravikIntfEx(&para);
  if (sender == NULL) return Fail("no sender");
  if (OvraSwitchTransMode(sender, 7) != -1 || OvraChangeVideoCodecParam(sender, 640, 0, 1000) != -1) {
    return Fail("a refusal was forwarded");
  }
  if (OvraGetLastEnd(sender, &end) != 0 || end.code != OVRA_END_LOCAL ||
      memchr(end.text, '\0', sizeof end.text) == NULL) {
    return Fail("a new sender reports an end");
  }
  if (OvraMicphoneCount(sender) > 0 &&
      (OvraMicphoneName(sender, 0, microphone) != 0 || memchr(microphone, '\0', sizeof microphone) == NULL)) {
    return Fail("no microphone name within OVRA_MICPHONE_NAME_SIZE");
  }
  if (ReadWindowList(sender) != 0) return 1;
  printf("sender ready\n");
  return 0;
}
