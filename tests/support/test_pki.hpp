#pragma once

#include <string>
#include <vector>

#include "process.hpp"

namespace korvel::test {

// A CA made for this test run, a server certificate it signed for the
// subject alternative names given (127.0.0.1 only, unless a test needs the
// server under a name too), and an unrelated CA that trusts nothing the
// server shows. Files: ca.pem, other.pem, server.pem, server.key. Throws
// when openssl fails.
class TestPKI {
public:
    explicit TestPKI(const std::string& subjectAltNames = "IP:127.0.0.1");
    std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
    // A certificate for the same names, signed by the same CA, that expired
    // yesterday (key: server.key). Made on first call; gives its path.
    std::string expiredServerCertificate();
    // A directory without certificates, for SSL_CERT_DIR.
    std::string emptyDir() const { return emptyDir_.path(); }

private:
    TempDir dir_;
    TempDir emptyDir_;
};

}  // namespace korvel::test
