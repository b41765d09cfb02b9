// The Windows test build has no OpenSSL, so no TLS server of its own: the rows that need one are
// left out there, and Schannel's verification is checked under wine against the Linux demo
// server's HTTPS mode instead.

#include "demo_server.h"

namespace tavrosel::demo {

bool untrusted_tls_available() { return false; }

std::unique_ptr<httplib::Server> make_untrusted_tls_server() { return nullptr; }

std::unique_ptr<httplib::Server> make_tls_server(const std::string&, const std::string&) {
    return nullptr;
}

} // namespace tavrosel::demo
