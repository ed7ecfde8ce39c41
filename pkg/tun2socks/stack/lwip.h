#pragma once
// lwIP's headers; the packaged lwipopts.h declares its locking functions without C linkage.
extern "C" {
#include "lwip/init.h"
#include "lwip/ip4.h"
#include "lwip/netif.h"
#include "lwip/pbuf.h"
#include "lwip/tcp.h"
#include "lwip/tcpip.h"
}
