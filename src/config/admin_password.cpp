#include "config/admin_password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/uuid.h"

namespace velmaro::inline config {

namespace {

std::string to_hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0x0f]);
  }
  return out;
}

bool is_lower_hex(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A salt that is not random would make equal passwords hash alike, so a failing
// random source throws rather than falls back.
std::string random_uuid_v4_hex() {
  std::string id = new_uuid_v4();
  std::erase(id, '-');
  return id;
}

struct CredentialSource {
  std::mutex mutex;
  std::filesystem::path path = kInitialAdminCredentialFile;
  bool loaded = false;
  std::optional<AdminCredential> credential;
};

CredentialSource& credential_source() {
  static CredentialSource source;
  return source;
}

std::optional<AdminCredential> read_credential_file(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  nlohmann::json value = nlohmann::json::parse(text.str(), nullptr, false);
  if (!value.is_object()) return std::nullopt;
  auto salt = value.find("salt");
  auto hash = value.find("hash");
  if (salt == value.end() || hash == value.end() || !salt->is_string() || !hash->is_string()) return std::nullopt;
  AdminCredential credential{salt->get<std::string>(), hash->get<std::string>()};
  if (!is_lower_hex(credential.salt, 32) || !is_lower_hex(credential.hash, 64)) return std::nullopt;
  return credential;
}

}  // namespace

std::string admin_password_digest(std::string_view salt, std::string_view password) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), salt.data(), salt.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), password.data(), password.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  return to_hex(digest, size);
}

std::pair<std::string, std::string> hash_admin_password(std::string_view password) {
  if (password.empty()) return {};
  std::string salt = random_uuid_v4_hex();
  std::string hash = admin_password_digest(salt, password);
  return {std::move(hash), std::move(salt)};
}

bool admin_password_matches(std::string_view stored_hash, std::string_view salt, std::string_view password) {
  std::string computed = admin_password_digest(salt, password);
  if (stored_hash.size() != computed.size()) return false;
  return CRYPTO_memcmp(stored_hash.data(), computed.data(), computed.size()) == 0;
}

std::optional<AdminCredential> initial_admin_credential() {
  CredentialSource& source = credential_source();
  std::lock_guard lock(source.mutex);
  if (!source.loaded) {
    source.credential = read_credential_file(source.path);
    source.loaded = true;
  }
  return source.credential;
}

void set_initial_admin_credential_file(std::filesystem::path path) {
  CredentialSource& source = credential_source();
  std::lock_guard lock(source.mutex);
  source.path = std::move(path);
  source.loaded = false;
  source.credential.reset();
}

bool install_default_admin_credential(std::string& hash, std::string& salt) {
  if (!hash.empty()) return false;
  std::optional<AdminCredential> initial = initial_admin_credential();
  if (!initial) return false;
  salt = initial->salt;
  hash = initial->hash;
  return true;
}

}  // namespace velmaro::config
