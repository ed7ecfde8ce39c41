/* The virtual-monitor layer: libVimbra.so, whose plain C functions the sender SDK forwards to. On X11 the
 * "driver" is RandR 1.5: the virtual monitor is a RandR monitor named "Marlo virtual Monitor" to the right of
 * the desktop. Every function may be called from any thread; calls are serialised inside. Without a display
 * every function answers its failure value and logs why. */
#ifndef VIMBRA_VIMBRA_H
#define VIMBRA_VIMBRA_H

#if defined(VIMBRA_BUILD)
#define VIMBRA_API __attribute__((visibility("default")))
#else
#define VIMBRA_API
#endif

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

/* Adds the virtual monitor (1920 x 1080) right of the desktop, growing the screen when it is too small; false
 * when the screen cannot grow that far or the server refuses. With one already present: true, nothing changes
 * (there is only ever one virtual monitor). */
VIMBRA_API bool OvNewMonitor(void);
/* Removes the virtual monitor and gives the screen back the size it had before OvNewMonitor grew it; false
 * when there is none to remove. */
VIMBRA_API bool OvDelMonitor(void);
/* True when the display answers RandR requests. */
VIMBRA_API bool OvEchoTest(void);
/* True when the display's RandR has monitors (1.5 or later). */
VIMBRA_API bool OvDetectIsOsSupported(void);
/* "RandR major.minor" of the display, or "" without one; valid until the calling thread's next call. */
VIMBRA_API const char* OvQueryDriverVersion(void);
/* 0 when the virtual monitor now sits right of the other monitors (moved there if the desktop changed since);
 * -1 when there is none or it cannot be placed. */
VIMBRA_API int OvForceExtendMonitor(void);
/* -1: RandR keeps no display topology to go back to; OvDelMonitor takes the virtual monitor away. */
VIMBRA_API int OvForceRestoreMonitor(void);
/* RandR monitors are part of the X server: installing and enabling answer 1 when the display has them, else
 * 0; uninstalling and disabling are impossible and always answer 0. */
VIMBRA_API int OvInstallDrv(void);
VIMBRA_API int OvUnInstallDrv(void);
VIMBRA_API int OvEnableDrv(void);
VIMBRA_API int OvDisableDrv(void);

#ifdef __cplusplus
}
#endif

#endif /* VIMBRA_VIMBRA_H */
