#include "test_pki.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

}  // namespace

TestPKI::TestPKI() {
    const std::string d = dir_.path();
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run("openssl req -x509 " + ec + " -days 1 -subj /CN=korvel-test-ca -keyout " + d + "/ca.key -out " + d +
        "/ca.pem -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
    run("openssl req -x509 " + ec + " -days 1 -subj /CN=korvel-other-ca -keyout " + d + "/other.key -out " + d +
        "/other.pem -addext basicConstraints=critical,CA:TRUE");
    run("openssl req " + ec + " -subj /CN=127.0.0.1 -keyout " + d + "/server.key -out " + d + "/server.csr");
    writeFile(d + "/ext.cnf", "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
        "/ca.key -CAcreateserial -days 1 -out " + d + "/server.pem -extfile " + d + "/ext.cnf");
}

}  // namespace korvel::test
