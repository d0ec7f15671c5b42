#pragma once
// The certificate of devserver's TLS listener: a self-signed certificate for 127.0.0.1 (and "localhost") with its
// EC P-256 key, made at every start in the data folder (tls/cert.pem, tls/key.pem; the key file mode 0600).
// Clients trust exactly this certificate through a development setting; nothing else signs it.
#include <string>

namespace devserver {

struct TlsFiles {
    std::string certificate;
    std::string key;
};

// Makes the pair in DIR/tls; throws std::runtime_error when OpenSSL or the file system fails.
TlsFiles makeTlsCertificate(const std::string& dataDir);

} // namespace devserver
