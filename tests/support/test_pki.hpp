#pragma once

#include <string>
#include <vector>

#include "process.hpp"

namespace korvel::test {

// A CA made for this test run, a server certificate it signed for
// 127.0.0.1 only, and an unrelated CA that trusts nothing the server shows.
// Files: ca.pem, other.pem, server.pem, server.key.
class TestPKI {
public:
    TestPKI();
    std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
    // A directory without certificates, for SSL_CERT_DIR.
    std::string emptyDir() const { return emptyDir_.path(); }

private:
    TempDir dir_;
    TempDir emptyDir_;
};

}  // namespace korvel::test
