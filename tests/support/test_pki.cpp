#include "test_pki.hpp"

#include <stdexcept>
#include <vector>

namespace korvel::test {
namespace {

void openssl(const std::vector<std::string>& args) {
    const auto result = runProgram("/usr/bin/openssl", args);
    if (result.status != 0) throw std::runtime_error("openssl " + args.front() + ": " + result.err);
}

}  // namespace

TestPKI::TestPKI() {
    const std::string d = dir_.path();
    const std::vector<std::string> ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> ca{"req", "-x509"};
    ca.insert(ca.end(), ec.begin(), ec.end());
    ca.insert(ca.end(), {"-days", "1", "-subj", "/CN=korvel-update-test-ca", "-keyout", d + "/ca.key", "-out",
                         d + "/ca.pem", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                         "keyUsage=critical,keyCertSign,cRLSign"});
    openssl(ca);
    std::vector<std::string> csr{"req"};
    csr.insert(csr.end(), ec.begin(), ec.end());
    csr.insert(csr.end(), {"-subj", "/CN=localhost", "-keyout", d + "/server.key", "-out", d + "/server.csr"});
    openssl(csr);
    writeFile(d + "/ext.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n");
    openssl({"x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
             "-CAcreateserial", "-days", "1", "-out", d + "/server.pem", "-extfile", d + "/ext.cnf"});
}

}  // namespace korvel::test
