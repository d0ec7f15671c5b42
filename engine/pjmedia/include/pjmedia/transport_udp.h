#pragma once
// The UDP media transport: an RTP socket and an RTCP socket (normally RTP port + 1), received on the
// process's one media receive thread (an epoll set that every live transport's sockets join; started
// with the first transport), so opening and closing a call's transports starts and joins no thread.
//
// Threads: the receive callbacks run on that thread with the transport's callback lock held, so
// detach (from any other thread) waits for a running callback and afterwards none runs. Sends run
// on the caller's thread and never block on the receive path. Closing takes the sockets out of the set
// and waits while this transport's callback runs (never for another transport's); a transport is never
// closed from its own receive callback.
#include "pjmedia/transport.h"

#include <string_view>

// Largest packet sent or received on the RTP socket, and on the RTCP socket.
inline constexpr pj_size_t PJMEDIA_UDP_RTP_MAX = 1500;
inline constexpr pj_size_t PJMEDIA_UDP_RTCP_MAX = 2048;

// Opens a UDP socket bound to addr (IPv4, host or "0.0.0.0", any port); the socket's error as a
// status when it fails (PJ_STATUS_FROM_OS(EADDRINUSE) for a port in use).
pj_status_t pjmedia_udp_sock_bind(const sockaddr_in& addr, int* p_sock);
// Sets a socket's send and receive buffer sizes; the first failure's status (both are tried).
pj_status_t pjmedia_udp_sock_set_buf(int sock, int sndbuf, int rcvbuf, bool* snd_failed, bool* rcv_failed);
// Closes a socket; -1 is ignored.
void pjmedia_udp_sock_close(int sock);
// The first IPv4 address of an interface that is up and not loopback, else 127.0.0.1 (network byte order).
in_addr pjmedia_host_ipv4();

// Wraps two bound sockets into a transport and adds them to the receive thread's set. The transport owns the
// sockets from here on, also on failure. rtcp_sock may be -1 (no RTCP).
pj_status_t pjmedia_transport_udp_attach(std::string_view name, const pjmedia_sock_info& si,
                                         pjmedia_transport** p_tp);
