#include "remote/relay/relay_tls.h"

#include <boost/asio/ssl/error.hpp>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "remote/relay/relay_http.h"

namespace velmaro::remote::relay {

Result<void> add_relay_roots(SSL_CTX* ctx, const std::optional<std::string>& roots_pem) {
  const std::string_view pem = roots_pem ? std::string_view(*roots_pem) : built_in_web_roots();
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return AppError::message("no root certificate could be read");
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  BIO_free(bio);
  ERR_clear_error();  // the end of the bundle reads as an error
  if (added == 0) return AppError::message("no root certificate could be read");
  return {};
}

bool expect_relay_host(SSL* ssl, const std::string& host) {
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1) return true;  // an IP literal: no SNI
  ERR_clear_error();
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
}

std::string tls_failure_text(const boost::system::error_code& ec, SSL* ssl) {
  std::string text = ec.message();
  if (ec.category() == boost::asio::error::get_ssl_category()) {
    if (auto reason = ERR_reason_error_string(static_cast<unsigned long>(ec.value()))) text = reason;
    if (ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == SSL_R_CERTIFICATE_VERIFY_FAILED && ssl) {
      const long result = SSL_get_verify_result(ssl);
      if (result != X509_V_OK) text += std::string(": ") + X509_verify_cert_error_string(result);
    }
  }
  return text;
}

}  // namespace velmaro::remote::relay
