/*
 * Checks how the administrator password is hashed, matched and first installed. A digest is
 * computed from a salt followed by the password, hashing a new password yields a digest with a
 * fresh salt, and matching recomputes the digest from the stored salt. The last test feeds
 * credential files to the installer, which fills a caller's hash and salt if the file is valid and
 * the hash is still empty.
 */
#include "config/admin_password.h"

#include <gtest/gtest.h>

#include "support/paths.h"

namespace velmaro {
namespace {

using velmaro::testing::TempDir;
using velmaro::testing::write_file;

// True for an empty text as well, so the caller checks the length first.
bool is_lower_hex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// No separator stands between salt and password, so "a" with "bc" hashes the same bytes as "abc"
// with nothing. Adding one would invalidate the hashes already stored.
TEST(AdminPasswordTest, DigestIsSha256OfSaltThenPassword) {
  // sha256("abc"), split between salt and password in three ways.
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(admin_password_digest("", "abc"), abc);
  EXPECT_EQ(admin_password_digest("a", "bc"), abc);
  EXPECT_EQ(admin_password_digest("abc", ""), abc);
  EXPECT_EQ(admin_password_digest("", ""), "e3b021cf675f0899c37facfd21ee4521f41936ef885fcc8988be15649731e707");
}

TEST(AdminPasswordTest, NewPasswordGetsFreshUuidSalt) {
  auto [hash1, salt1] = hash_admin_password("secret");
  auto [hash2, salt2] = hash_admin_password("secret");
  for (const std::string& salt : {salt1, salt2}) {
    // A UUID is 16 bytes, hence 32 hex digits once the dashes are left out. Digit 12 then holds
    // the version and digit 16 the variant.
    ASSERT_EQ(salt.size(), 32u);
    EXPECT_TRUE(is_lower_hex(salt));
    EXPECT_EQ(salt[12], '4');                         // version 4
    EXPECT_NE(std::string("89ab").find(salt[16]), std::string::npos);  // RFC 4122 variant
  }
  EXPECT_NE(salt1, salt2);
  EXPECT_NE(hash1, hash2);
  EXPECT_EQ(hash1, admin_password_digest(salt1, "secret"));
  EXPECT_TRUE(admin_password_matches(hash2, salt2, "secret"));

  // An empty password is not hashed; empty hash and salt mean that no password is set.
  auto [empty_hash, empty_salt] = hash_admin_password("");
  EXPECT_EQ(empty_hash, "");
  EXPECT_EQ(empty_salt, "");
}

TEST(AdminPasswordTest, MatchingIsExact) {
  auto [hash, salt] = hash_admin_password("Secret");
  std::string upper = hash;
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string stored, password;
    bool matches;
  } cases[] = {
      {hash, "Secret", true},
      {hash, "Secret ", false},  // no trimming
      {hash, "secret", false},   // no case folding
      {hash, "", false},
      {upper, "Secret", false},  // a hash in capitals never matches
      {hash.substr(0, 63), "Secret", false},
      {hash + "0", "Secret", false},
  };
  // The digest has 64 digits, so the table also tries one digit fewer and one more: a matching
  // prefix is not enough.
  for (const auto& c : cases) {
    EXPECT_EQ(admin_password_matches(c.stored, salt, c.password), c.matches) << c.stored << " / " << c.password;
  }
}

TEST(AdminPasswordTest, InitialCredentialComesOnlyFromAValidInstalledFile) {
  TempDir dir;
  const std::string salt(32, 'a');
  const std::string hash = admin_password_digest(salt, "initial");
  struct Case {
    const char* name;
    std::string text;
    bool installed;
  } cases[] = {
      {"valid", R"({"salt":")" + salt + R"(","hash":")" + hash + R"("})", true},
      {"upper-case hash", R"({"salt":")" + salt + R"(","hash":")" + std::string(64, 'A') + R"("})", false},
      {"short salt", R"({"salt":"abc","hash":")" + hash + R"("})", false},
      {"missing hash", R"({"salt":")" + salt + R"("})", false},
      {"not json", "salt=" + salt, false},
  };
  for (const auto& c : cases) {
    write_file(dir / "admin.json", c.text);
    set_initial_admin_credential_file(dir / "admin.json");
    // Declared inside the loop so that each case begins empty; a hash left by the valid case would
    // make the installer refuse the later ones for another reason.
    std::string stored_hash, stored_salt;
    EXPECT_EQ(install_default_admin_credential(stored_hash, stored_salt), c.installed) << c.name;
    EXPECT_EQ(stored_hash, c.installed ? hash : "") << c.name;
    EXPECT_EQ(stored_salt, c.installed ? salt : "") << c.name;
  }

  // The last case left text that is not JSON. A valid file is put back so that the refusal below
  // can come only from the hash already held.
  write_file(dir / "admin.json", R"({"salt":")" + salt + R"(","hash":")" + hash + R"("})");
  set_initial_admin_credential_file(dir / "admin.json");
  std::string blank_hash = " ", kept_salt = "kept";
  // The refusal must leave both values untouched, the salt included, or a stored hash would lose
  // the salt it was made with.
  EXPECT_FALSE(install_default_admin_credential(blank_hash, kept_salt));  // a blank hash is not empty
  EXPECT_EQ(blank_hash, " ");
  EXPECT_EQ(kept_salt, "kept");

  set_initial_admin_credential_file(dir / "absent.json");
  std::string none_hash, none_salt;
  EXPECT_FALSE(install_default_admin_credential(none_hash, none_salt));
}

}  // namespace
}  // namespace velmaro
