#pragma once

#include <string>

#include "process.hpp"

namespace korvel::test {

// A CA of this test run and a server certificate it signed for 127.0.0.1
// and localhost, so a TLS sandbox can be the web host under either name.
// Throws when openssl fails.
class TestPKI {
public:
    TestPKI();
    // "ca.pem" (trust this), "server.pem" and "server.key" (the sandbox's).
    std::string path(const std::string& name) const { return dir_.path() + "/" + name; }

private:
    TempDir dir_;
};

}  // namespace korvel::test
