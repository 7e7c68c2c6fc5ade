/*
 * Builds a throwaway certificate authority setup with the openssl command-line tool: two
 * self-signed CA certificates, a server key and request, and a server certificate signed by the
 * first CA. Each step runs through runProgram and throws with openssl's stderr when it fails. The
 * expired certificate reuses the request and extension file the constructor left in the directory.
 */
#include "test_pki.hpp"

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace korvel::test {
namespace {

// Takes args by value so each call can append its own options to the shared request prefix.
void openssl(std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    const auto result = runProgram("/usr/bin/openssl", args);
    if (result.status != 0) throw std::runtime_error("openssl " + args.front() + ": " + result.err);
}

}  // namespace

TestPKI::TestPKI(const std::string& subjectAltNames) {
    const std::string d = dir_.path();
    // A P-256 key; -nodes leaves the key unencrypted so servers can load it without a passphrase.
    const std::vector<std::string> ecRequest{"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                             "-nodes"};
    openssl(ecRequest, {"-x509", "-days", "1", "-subj", "/CN=korvel-test-ca", "-keyout", d + "/ca.key", "-out",
                        d + "/ca.pem", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign"});
    openssl(ecRequest, {"-x509", "-days", "1", "-subj", "/CN=korvel-other-ca", "-keyout", d + "/other.key",
                        "-out", d + "/other.pem", "-addext", "basicConstraints=critical,CA:TRUE"});
    openssl(ecRequest, {"-subj", "/CN=korvel-test-server", "-keyout", d + "/server.key", "-out", d + "/server.csr"});
    writeFile(d + "/ext.cnf", "subjectAltName=" + subjectAltNames + "\nextendedKeyUsage=serverAuth\n");
    // -CAcreateserial writes a serial file beside ca.pem on first use; later signings read and
    // advance it.
    openssl({"x509"}, {"-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
                       "-CAcreateserial", "-days", "1", "-out", d + "/server.pem", "-extfile", d + "/ext.cnf"});
}

std::string TestPKI::expiredServerCertificate() {
    const std::string d = dir_.path();
    const std::string expired = d + "/expired.pem";
    // Made only on the first call; later calls return the same path.
    if (!std::filesystem::exists(expired)) {
        // A negative -days puts the end of validity before the signing time.
        openssl({"x509"}, {"-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
                           "-CAcreateserial", "-days", "-1", "-out", expired, "-extfile", d + "/ext.cnf"});
    }
    return expired;
}

}  // namespace korvel::test
