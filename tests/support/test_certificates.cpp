/*
 * Makes, once per process, a test authority and four server certificates with their keys, and
 * writes them as PEM files into a fresh temporary folder that is removed at exit. get() holds the
 * folder and the made file paths as function statics, so the folder exists before any file is
 * written. Three server certificates are signed by the authority and one by its own key; every
 * OpenSSL failure throws a runtime_error that names the step.
 */
#include "tests/support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace varnel::test {
namespace {

// Each deleter hands its OpenSSL object back to the matching free call, so keys, certificates,
// extensions and files are freed on every path, also when check() throws.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct ExtensionDeleter {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct FileDeleter {
    void operator()(BIO* file) const { BIO_free_all(file); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, ExtensionDeleter>;
using FilePtr = std::unique_ptr<BIO, FileDeleter>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

// A fresh P-256 elliptic-curve key each call.
KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    return key;
}

// The context names both issuer and subject so that "hash" and "keyid:always" can be worked out
// from their keys; the nodb form has no configuration database behind it. The extension is
// appended last (-1), and ExtensionPtr frees this copy once it is added.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    const ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    check(extension != nullptr && X509_add_ext(cert, extension.get(), -1) == 1, "extension");
}

// By default valid from one day before now to 30 days after, as a server certificate.
struct Signed {
    std::string commonName;
    const char* altNames = nullptr;  // subjectAltName; none for the authority
    long fromDays = -1;              // validity, in days from now
    long toDays = 30;
    bool authority = false;
};

// A certificate for `key`, signed by `issuerKey` as `issuer` (itself when null).
CertPtr makeCertificate(const Signed& what, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    // Incremented before use, so the first certificate gets serial 2 and each one made in the
    // process gets its own.
    static long serial = 1;
    CertPtr cert(X509_new());
    check(cert != nullptr, "certificate");
    // Version values count from zero, so 2 marks an X.509 v3 certificate, the version that carries
    // extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
    // Offsets are seconds from now: fromDays = -30 puts notBefore 30 days back, toDays = -1 puts
    // notAfter one day back.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), what.fromDays * 24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), what.toDays * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Varnel tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(what.commonName.c_str()), -1,
                               -1, 0);
    // Without an issuer the certificate signs itself, and its issuer name is then its own subject.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // The authority may sign certificates and revocation lists; a server certificate may only sign
    // handshakes, serves serverAuth, and names its hosts in subjectAltName.
    if (what.authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, what.altNames);
    }
    // Only a certificate issued by the authority gets an authority key identifier, taken from the
    // subject key identifier the authority carries.
    if (issuer != nullptr)
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    // Signed with the issuer's key over SHA-256; for a self-signed certificate that is its own
    // key.
    check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signature");
    return cert;
}

void writeCertificate(const std::string& path, X509* cert) {
    const FilePtr file(BIO_new_file(path.c_str(), "w"));
    check(file != nullptr && PEM_write_bio_X509(file.get(), cert) == 1, "writing a certificate");
}

// The key is written without a cipher, so a server loads it with no passphrase.
void writeKey(const std::string& path, EVP_PKEY* key) {
    const FilePtr file(BIO_new_file(path.c_str(), "w"));
    check(file != nullptr &&
              PEM_write_bio_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing a key");
}

// The folder of the files, removed at exit.
class Folder {
public:
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, which is why the
    // pattern's own buffer is passed and then kept as the path.
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "varnel-tls-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "temporary folder");
        path_ = pattern;
    }
    // Errors are swallowed so that removal at exit never throws.
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string file(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

TestCertificates make(const Folder& folder) {
    TestCertificates made;
    const KeyPtr caKey = newKey();
    const CertPtr ca =
        makeCertificate({.commonName = "Varnel test authority", .toDays = 365, .authority = true},
                        caKey.get(), nullptr, caKey.get());
    made.caFile = folder.file("ca.pem");
    writeCertificate(made.caFile, ca.get());

    // Each server certificate gets a new key, written as name.pem and name-key.pem beside ca.pem.
    const auto leaf = [&](const char* name, const Signed& what, bool selfSigned) {
        const KeyPtr key = newKey();
        const CertPtr cert = selfSigned ? makeCertificate(what, key.get(), nullptr, key.get())
                                        : makeCertificate(what, key.get(), ca.get(), caKey.get());
        TlsFiles files{.certificate = folder.file((std::string(name) + ".pem").c_str()),
                       .key = folder.file((std::string(name) + "-key.pem").c_str())};
        writeCertificate(files.certificate, cert.get());
        writeKey(files.key, key.get());
        return files;
    };
    constexpr const char* kLoopbackNames = "IP:127.0.0.1,DNS:localhost";
    made.loopback =
        leaf("loopback", {.commonName = "127.0.0.1", .altNames = kLoopbackNames}, false);
    made.wrongHost =
        leaf("wrong-host", {.commonName = "other.example", .altNames = "DNS:other.example"}, false);
    made.expired =
        leaf("expired",
             {.commonName = "127.0.0.1", .altNames = kLoopbackNames, .fromDays = -30, .toDays = -1},
             false);
    made.selfSigned =
        leaf("self-signed", {.commonName = "127.0.0.1", .altNames = kLoopbackNames}, true);
    return made;
}

}  // namespace

// Function statics are built once, even with several threads calling; being built first, the
// folder is destroyed after the paths that point into it.
const TestCertificates& TestCertificates::get() {
    static const Folder folder;
    static const TestCertificates made = make(folder);
    return made;
}

}  // namespace varnel::test
