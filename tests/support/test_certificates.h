// A certificate authority of the tests' own and the certificates it signs,
// made with OpenSSL the first time they are asked for and written as PEM
// files into a private temporary folder, which goes when the process ends.
// Nothing of the system's certificate store is touched: a request trusts the
// authority through web::FetchRequest::caFile.
#pragma once

#include <string>

namespace varnel::test {

// A server's certificate and its private key, as PEM files.
struct TlsFiles {
    std::string certificate;
    std::string key;
};

struct TestCertificates {
    std::string caFile;   // the authority's own certificate
    TlsFiles loopback;    // by the authority, for 127.0.0.1 and localhost, valid now
    TlsFiles wrongHost;   // by the authority, valid now, for another host only
    TlsFiles expired;     // by the authority, for 127.0.0.1, expired yesterday
    TlsFiles selfSigned;  // for 127.0.0.1, valid now, signed by its own key

    // Made once per process; throws when OpenSSL or the folder fails.
    static const TestCertificates& get();
};

}  // namespace varnel::test
