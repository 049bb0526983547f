#pragma once

#include <string>

namespace sim {

struct TlsFiles
{
    std::string caCert;     // PEM of the certificate authority (given to clients)
    std::string serverCert; // PEM chain: server certificate, then the authority
    std::string serverKey;  // PEM private key of the server certificate, mode 0600
};

// Makes, on first start, a certificate authority and a server certificate for the IP
// 127.0.0.1 in `dir`; later starts reuse them.
TlsFiles ensureTls(const std::string &dir);

} // namespace sim
