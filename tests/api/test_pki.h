#pragma once

// A test certificate authority made with OpenSSL, for the in-process TLS servers of the tests (the
// Windows test programs link OpenSSL for these alone; the client there speaks Schannel).

#include <string>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tavrosel::testing {

// A throw-away certificate authority and a server certificate for localhost and 127.0.0.1 signed
// by it. Trap: curl's Schannel matches only the DNS names of a certificate, never its addresses,
// so the tests reach a TLS server as https://localhost (LocalServer::origin).
struct TestPki {
    std::string ca_pem;
    X509* server_cert = nullptr;
    EVP_PKEY* server_key = nullptr;

    TestPki() {
        EVP_PKEY* ca_key = EVP_RSA_gen(2048);
        // Every authority gets a name and serials of its own. Trap: Windows' chain engine (wine's
        // too) caches certificates by issuer name and serial across the test processes that run
        // at once; two CAs both called "Tavrosel Test CA" with serial 1 made one process check
        // its server's certificate against the other's key ("error mask: 0x00000008").
        const std::string ca_name = "Tavrosel Test CA " + random_hex(8);
        X509* ca = make_cert(ca_key, nullptr, ca_key, ca_name.c_str(), true);
        server_key = EVP_RSA_gen(2048);
        server_cert = make_cert(server_key, ca, ca_key, "localhost", false);
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, ca);
        char* data = nullptr;
        const long len = BIO_get_mem_data(bio, &data);
        ca_pem.assign(data, static_cast<size_t>(len));
        BIO_free(bio);
        X509_free(ca);
        EVP_PKEY_free(ca_key);
    }
    ~TestPki() {
        X509_free(server_cert);
        EVP_PKEY_free(server_key);
    }
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

private:
    static std::string random_hex(int bytes) {
        unsigned char raw[16] = {};
        RAND_bytes(raw, bytes);
        static const char DIGITS[] = "0123456789abcdef";
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out += DIGITS[raw[i] >> 4];
            out += DIGITS[raw[i] & 15];
        }
        return out;
    }

    static void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }

    static X509* make_cert(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, const char* cn,
                           bool is_ca) {
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        BIGNUM* serial = BN_new();
        BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
        BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert));
        BN_free(serial);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
        X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
        X509* ext_issuer = issuer != nullptr ? issuer : cert;
        if (is_ca) {
            add_ext(cert, ext_issuer, NID_basic_constraints, "critical,CA:TRUE");
            add_ext(cert, ext_issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            add_ext(cert, ext_issuer, NID_basic_constraints, "CA:FALSE");
            add_ext(cert, ext_issuer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
            add_ext(cert, ext_issuer, NID_ext_key_usage, "serverAuth");
        }
        X509_sign(cert, issuer_key, EVP_sha256());
        return cert;
    }
};

} // namespace tavrosel::testing
