// The demo server's HTTPS modes: a certificate made on the spot by OpenSSL, which nobody trusts,
// or one given as files.

#include <memory>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "demo_server.h"

namespace tavrosel::demo {

bool untrusted_tls_available() { return true; }

std::unique_ptr<httplib::Server> make_untrusted_tls_server() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    if (!key || !cert) {
        return nullptr;
    }
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    // The name matches the address, so the only fault is that nobody vouches for the certificate.
    // localhost too: Schannel (the Windows client) matches host names only, never addresses.
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name,
                                              const_cast<char*>("IP:127.0.0.1,DNS:localhost"));
    if (san == nullptr) {
        return nullptr;
    }
    X509_add_ext(cert.get(), san, -1);
    X509_EXTENSION_free(san);
    if (X509_set_pubkey(cert.get(), key.get()) != 1 ||
        X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        return nullptr;
    }
    // The server's context takes references of its own.
    auto server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    if (!server->is_valid()) {
        return nullptr;
    }
    return server;
}

std::unique_ptr<httplib::Server> make_tls_server(const std::string& cert_file,
                                                 const std::string& key_file) {
    auto server = std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str());
    if (!server->is_valid()) {
        return nullptr;
    }
    return server;
}

} // namespace tavrosel::demo
