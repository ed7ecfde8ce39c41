// The call-end codes the public header names are the ones the host and its session layer hand over: a code
// renumbered on either side fails the build here. Compiled only, never linked.
#include "casting/control/ctrl/ovra2_client_session.h"
#include "casting/control/ctrl/ovra2_ctrl_session.h"
#include "casting/host/dravik.h"
#include "casting/platform/pipra/pipra.h"
#include "ovra_sender.h"

using ovra::Ovra2ClientSession;
using ovra::Ovra2CtrlSession;

static_assert(OVRA_END_LOCAL == Ovra2CtrlSession::kReasonLocal);
static_assert(OVRA_END_RECEIVER_HUNG_UP == Ovra2ClientSession::kRemoteHangup &&
              OVRA_END_RECEIVER_HUNG_UP == dravik::kReceiverHungUp);
static_assert(OVRA_END_NO_ANSWER == Ovra2CtrlSession::kReasonConnectTimeout &&
              OVRA_END_NO_ANSWER == Ovra2ClientSession::kConnectionLost &&
              OVRA_END_NO_ANSWER == dravik::kConnectionLost);
static_assert(OVRA_END_HEARTBEATS_LOST == Ovra2CtrlSession::kReasonHeartbeatLost);
static_assert(OVRA_END_NO_SESSION == dravik::kNoSessionCreated);
static_assert(OVRA_END_VIDEO_STOPPED == kPipraRunFailed);
static_assert(OVRA_END_TARGET_GONE == dravik::E_TARGET_WINDOW_NOT_EXIST);
static_assert(OVRA_END_HEARTBEAT_ERROR == Ovra2CtrlSession::kReasonHeartbeatError);
static_assert(OVRA_END_MEDIA_NOT_STARTED == dravik::E_MEDIA_NOT_STARTED);
static_assert(OVRA_LOGIN_NO_PIN == dravik::kNullPin);
