#pragma once

// The one trust decision of the relay client, shared by its HTTP requests and
// its websocket streams: the same roots (the built-in web roots, or the test's
// own), never the system's default paths nor SSL_CERT_FILE/SSL_CERT_DIR, so a
// relay the requests accept is one the stream accepts, and no environment
// variable widens what either trusts.

#include <optional>
#include <string>
#include <string_view>

#include <boost/system/error_code.hpp>
#include <openssl/types.h>

#include "core/result.h"

namespace velmaro::remote::relay {

// Adds `roots_pem`, or the built-in web roots when none, to the context's store.
Result<void> add_relay_roots(SSL_CTX* ctx, const std::optional<std::string>& roots_pem);

// SNI for a host name, and OpenSSL's own check of the certificate against the
// host (a name, or an IP literal), so that a mismatch has its reason. False
// when OpenSSL refuses the host.
bool expect_relay_host(SSL* ssl, const std::string& host);

// The text of a failed TLS step: OpenSSL's reason, and for a refused
// certificate the verifier's reason too ("certificate verify failed:
// certificate has expired", "…: hostname mismatch", "…: unable to get local
// issuer certificate", "…: self-signed certificate").
std::string tls_failure_text(const boost::system::error_code& ec, SSL* ssl);

}  // namespace velmaro::remote::relay
