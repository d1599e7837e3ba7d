#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmaro::inline config {

// The admin password is kept only as SHA-256 over the salt's bytes followed by
// the password's bytes, written as 64 lower-case hexadecimal digits.
std::string admin_password_digest(std::string_view salt, std::string_view password);

// (hash, salt) for a new password. An empty password gives two empty texts
// (no password). The salt is a random version-4 UUID as 32 lower-case
// hexadecimal digits, drawn from the system's cryptographic random source.
std::pair<std::string, std::string> hash_admin_password(std::string_view password);

// Whether `password` matches the stored hash. The digests are compared in
// constant time; a stored hash in capitals, or of any other length, never matches.
bool admin_password_matches(std::string_view stored_hash, std::string_view salt, std::string_view password);

struct AdminCredential {
  std::string salt;  // 32 lower-case hexadecimal digits
  std::string hash;  // 64 lower-case hexadecimal digits
};

// The program has no built-in credential. An administrator may install one in
//   /etc/velmaro/admin.json
// as a JSON object {"salt": "<32 hex>", "hash": "<64 hex>"}, where hash is
// admin_password_digest(salt, password). The program only ever reads that
// file; a missing or malformed file means there is no initial credential.
inline constexpr const char* kInitialAdminCredentialFile = "/etc/velmaro/admin.json";

// The installed initial credential, read once and then kept for the run.
std::optional<AdminCredential> initial_admin_credential();

// Reads the credential from another file from now on (tests; an empty path
// means none at all). Forgets what was read before.
void set_initial_admin_credential_file(std::filesystem::path path);

// When `hash` is empty (zero length) and an initial credential is installed,
// puts it into `hash` and `salt` and answers true; otherwise changes nothing.
bool install_default_admin_credential(std::string& hash, std::string& salt);

}  // namespace velmaro::config
