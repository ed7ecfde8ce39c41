// The public header's records and sizes describe the library's own: integrators read them by these declarations
// while the library writes them as its own types, so any drift between the two fails the build here.
#include <cstddef>

#include "casting/discovery/receiver_record.h"
#include "casting/platform/pipra/pipra.h"
#include "ovra_sender.h"

#define OVRA_SAME_FIELD(Public, Own, publicField, ownField)                          \
  static_assert(offsetof(Public, publicField) == offsetof(Own, ownField) &&           \
                    sizeof(Public::publicField) == sizeof(Own::ownField),              \
                #Public "." #publicField " is not " #Own "." #ownField)

static_assert(sizeof(OvraReceiverRecord) == sizeof(ovra::ReceiverRecord));
OVRA_SAME_FIELD(OvraReceiverRecord, ovra::ReceiverRecord, reservedName, reservedName);
OVRA_SAME_FIELD(OvraReceiverRecord, ovra::ReceiverRecord, ip, ip);
OVRA_SAME_FIELD(OvraReceiverRecord, ovra::ReceiverRecord, port, port);
OVRA_SAME_FIELD(OvraReceiverRecord, ovra::ReceiverRecord, name, name);
OVRA_SAME_FIELD(OvraReceiverRecord, ovra::ReceiverRecord, reserved, reserved);
OVRA_SAME_FIELD(OvraReceiverRecord, ovra::ReceiverRecord, ft, ft);
OVRA_SAME_FIELD(OvraReceiverRecord, ovra::ReceiverRecord, maxResolution, max_resolution);
OVRA_SAME_FIELD(OvraReceiverRecord, ovra::ReceiverRecord, maxFramerate, max_framerate);

static_assert(sizeof(OvraWindowRecord) == sizeof(PipraWindowRecord));
OVRA_SAME_FIELD(OvraWindowRecord, PipraWindowRecord, windowId, windowId);
OVRA_SAME_FIELD(OvraWindowRecord, PipraWindowRecord, title, title);
OVRA_SAME_FIELD(OvraWindowRecord, PipraWindowRecord, icon, icon);
OVRA_SAME_FIELD(OvraWindowRecord, PipraWindowRecord, iconSize, iconSize);
OVRA_SAME_FIELD(OvraWindowRecord, PipraWindowRecord, reserved, reserved);

static_assert(OVRA_MAX_WINDOWS == kPipraMaxWindows);
static_assert(OVRA_MICPHONE_NAME_SIZE == kPipraMicphoneNameSize);
