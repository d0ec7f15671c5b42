#pragma once
// Gives libsrtp OpenSSL's AES-128 counter mode and HMAC-SHA1 (after srtp_init, before any session).
#include <srtp2/srtp.h>

srtp_err_status_t pjmedia_srtp_use_openssl_crypto();
