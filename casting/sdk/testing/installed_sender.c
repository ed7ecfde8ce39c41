/* A C99 host built against an installed tree with pkg-config: it links, loads the whole library chain and
 * creates a real sender. Argument: an empty folder for the logs. */
#include <stdio.h>

#include <ovra_sender.h>

static void OnServerDetected(const void* record) { (void)record; }
static void OnCallEnd(int code) { printf("call end %d\n", code); }
static void OnSessionNotify(int value) { (void)value; }
static void OnScreenLock(int locked) { (void)locked; }
static void OnWindowList(intptr_t list, int* count) { (void)list, (void)count; }
static int OnHeartbeatLost(int lost) { return lost > 5; }
static void OnHeartbeatRecovered(void) {}

int main(int argc, char** argv) {
  static const OvraCallbacks callbacks = {OnServerDetected, OnCallEnd,       OnSessionNotify,      OnScreenLock,
                                          OnWindowList,     OnHeartbeatLost, OnHeartbeatRecovered, NULL};
  OvraCreatePara para = {0};
  OvraHandle sender;
  if (argc != 2) return 2;
  para.callbacks = &callbacks;
  para.logDir = argv[1];
  para.deviceName = "installed";
  para.heartbeatInterval = 2;
  para.heartbeatLostWarn = 2;
  para.heartbeatLostMax = 15;
  sender = OvraCreateDravikIntfEx(&para);
  if (sender == NULL) {
    fprintf(stderr, "no sender\n");
    return 1;
  }
  if (OvraSwitchTransMode(sender, 7) != -1 || OvraChangeVideoCodecParam(sender, 640, 0, 1000) != -1) {
    fprintf(stderr, "a refusal was forwarded\n");
    return 1;
  }
  printf("sender ready\n");
  return 0;
}
