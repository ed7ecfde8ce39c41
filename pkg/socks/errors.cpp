#include "pkg/socks/errors.h"

namespace socks {

const util::Error ErrAuthFailed = util::Error::New("AUTH_FAILED");
const util::Error ErrRefusedByGateway = util::Error::New("refused by the gateway");
const util::Error ErrNoPermission = util::Error::New("NO_PERMISSION");
const util::Error ErrLocalRead = util::Error::New("LOCAL_READ");
const util::Error ErrLocalWrite = util::Error::New("LOCAL_WRITE");
const util::Error ErrRemoteRead = util::Error::New("REMOTE_READ");
const util::Error ErrRemoteWrite = util::Error::New("REMOTE_WRITE");
const util::Error ErrUnrecognizedAddrType = util::Error::New("Unrecognized address type");
const util::Error ErrLoginThrottled = util::Error::New("too many failed logins from this address, try again later");

}  // namespace socks
