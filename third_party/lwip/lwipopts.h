/* lwIP as global mode uses it: one netif facing the TUN adapter that terminates TCP for every destination
 * (any-destination.patch), raw TCP API under the core lock, TCP only (UDP, ICMP echo and IPv6 refusal are
 * answered before the stack). Sized for bulk flows between local applications and the tunnel: large scaled
 * windows, segments from fixed pools, pbufs from a pool. */
#ifndef STRELL_LWIPOPTS_H
#define STRELL_LWIPOPTS_H

#define NO_SYS 0
#define LWIP_TCPIP_CORE_LOCKING 1
#define LWIP_TCPIP_CORE_LOCKING_INPUT 0
#define LWIP_SOCKET 0
#define LWIP_NETCONN 0
#define LWIP_NETIF_API 0

#define LWIP_IPV4 1
#define LWIP_IPV6 0
#define LWIP_ARP 0
#define LWIP_ETHERNET 0
#define LWIP_ICMP 0
#define LWIP_RAW 0
#define LWIP_UDP 0
#define LWIP_DNS 0
#define LWIP_DHCP 0
#define LWIP_AUTOIP 0
#define LWIP_IGMP 0
#define IP_FORWARD 0
#define IP_REASSEMBLY 0
#define IP_FRAG 0
#define LWIP_NETIF_LOOPBACK 0
#define LWIP_ACCEPT_ANY_DESTINATION 1
#define LWIP_HAVE_LOOPIF 0

/* Memory: protocol control blocks and segment descriptors come from fixed pools; packet data (what the
 * sessions write, what is read from the adapter) from the C library's heap, one allocation per segment of up
 * to 64 KiB, whose freed memory the stack keeps for the next ones rather than returning it to the kernel.
 * lwIP's own pool of packet buffers is not used: it is kept at a token size. The pools bound global mode: at
 * most MEMP_NUM_TCP_PCB captured connections at once, handshakes in progress and TIME-WAIT included.
 * Handshakes that never complete are given up after TCP_SYN_RCVD_TIMEOUT (20 s) or at the application's
 * reset; when the pool is full a SYN is dropped (the application sends it again), and TIME-WAIT connections
 * are the first to make room. */
#define MEM_LIBC_MALLOC 1
#define MEMP_MEM_MALLOC 0
#define MEM_ALIGNMENT 8
#define MEMP_NUM_TCP_PCB 8192
#define MEMP_NUM_TCP_PCB_LISTEN 4
#define MEMP_NUM_TCP_SEG 65535
#define MEMP_NUM_PBUF 1024
#define MEMP_NUM_SYS_TIMEOUT 16
#define MEMP_NUM_TCPIP_MSG_API 64
#define MEMP_NUM_TCPIP_MSG_INPKT 64
#define PBUF_POOL_SIZE 16 /* unused (see above) */
#define PBUF_POOL_BUFSIZE 1600

/* TCP: windows of 1 MiB scaled up to 4 MiB, selective acknowledgements for what arrives out of order,
 * segments as large as the netif's MTU allows. */
#define LWIP_TCP 1
#define TCP_MSS 65000 /* the adapter's MTU (65535) decides the segment size in use; lwIP's headers and options fit below 64 KiB */
/* The sanity checks ask for TCP_SNDLOWAT below 64 KiB - 4 MSS, which no MSS this large allows: they guard a
 * 16-bit send buffer count, and with window scaling the count is 32 bits. */
#define LWIP_DISABLE_TCP_SANITY_CHECKS 1
#define TCP_CALCULATE_EFF_SEND_MSS 1
#define LWIP_WND_SCALE 1
#define TCP_RCV_SCALE 6
#define TCP_WND (1024 * 1024)
#define TCP_SND_BUF (1024 * 1024)
#define TCP_SND_QUEUELEN 8192
#define TCP_SNDLOWAT 16384
#define TCP_SNDQUEUELOWAT (TCP_SND_QUEUELEN / 2)
#define TCP_QUEUE_OOSEQ 1
#define LWIP_TCP_SACK_OUT 1
#define LWIP_TCP_MAX_SACK_NUM 4
#define TCP_OVERSIZE TCP_MSS
#define LWIP_TCP_KEEPALIVE 1
#define TCP_LISTEN_BACKLOG 0
/* TCP checksums are left to the adapter when it offloads them (the stack switches generation off for its
 * netif): copying data in then is a plain copy, not a copy and a checksum pass. */
#define LWIP_CHECKSUM_ON_COPY 0
#define LWIP_CHECKSUM_CTRL_PER_NETIF 1
#define LWIP_RANDOMIZE_INITIAL_LOCAL_PORTS 1

#define LWIP_STATS 0
#define LWIP_NOASSERT_ON_ERROR 1

/* The core lock as the Unix port provides it; declared with C linkage for the C++ callers. The port's
 * lock-holder check is left out: it reads the holder's thread id without synchronisation, and the
 * ThreadSanitizer runs check the lock discipline exactly. */
#ifdef __cplusplus
extern "C" {
#endif
void sys_lock_tcpip_core(void);
void sys_unlock_tcpip_core(void);
#ifdef __cplusplus
}
#endif
#define LOCK_TCPIP_CORE() sys_lock_tcpip_core()
#define UNLOCK_TCPIP_CORE() sys_unlock_tcpip_core()

#endif
