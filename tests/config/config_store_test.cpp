/*
 * Checks the configuration store against real files: what loading accepts, repairs or moves aside,
 * and how changes reach memory and disk. Most tests follow one path: plant a config.json in a
 * temporary home, load it, then compare the snapshot, the file text and the warnings with one
 * another. Loads use a fixed stamp, so the name given to a rejected file is known beforehand,
 * while saves take a stamp of their own. The path of the initial admin credential is state shared
 * by the whole process, so it has to be set before anything is normalised.
 */
#include "config/config_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "config/admin_password.h"
#include "support/paths.h"
#include "support/temp_home.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using velmaro::testing::read_file;
using velmaro::testing::TempDir;
using velmaro::testing::TempHome;
using velmaro::testing::write_file;

// Loading puts this stamp into the name of a file it moves aside. The same digits are written out
// in quarantined() and in the table test below, so a change here must be made there too.
constexpr const char* kStamp = "20260102-030405";

class ConfigStoreTest : public ::testing::Test {
 protected:
  // With the installed credential path in force, an admin file on the machine could add a hash to
  // the normalised configuration and the comparisons with the defaults would depend on the host.
  // The destructor puts the usual path back for later tests in the process.
  ConfigStoreTest() { set_initial_admin_credential_file(""); }
  ~ConfigStoreTest() override { set_initial_admin_credential_file(kInitialAdminCredentialFile); }

  fs::path dir() const { return home.config_dir(); }
  fs::path file() const { return dir() / "config.json"; }
  LoadedConfig load() { return load_config_from(dir(), kStamp); }
  // This is the first name tried. When it is taken, loading goes on to numbered ones such as
  // config.corrupt-20260102-030405-1.json.
  std::string quarantined() const { return (dir() / "config.corrupt-20260102-030405.json").string(); }

  TempHome home;  // the default folders depend on HOME
};

// normalize_config works in place. Taking the argument by value lets a test pass a temporary, or
// keep its original to compare with the result.
AppConfig normalized(AppConfig config) {
  normalize_config(config);
  return config;
}

mode_t mode_of(const fs::path& path) {
  // Zeroed so that a failed stat, which is reported but does not stop the test, yields mode 0 and
  // not stray memory.
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type: a regular file's 0100600 becomes 0600. The setuid, setgid and
  // sticky bits are kept, so an unexpected one makes the comparison fail.
  return st.st_mode & 07777;
}

// --- loading ---

TEST_F(ConfigStoreTest, FirstStartWritesTheDefaultsWithoutAWarning) {
  LoadedConfig loaded = load();
  EXPECT_TRUE(loaded.warnings.empty());
  EXPECT_EQ(loaded.store->path(), file());
  AppConfig config = config_snapshot(*loaded.store);
  // A fresh store holds the normalised defaults, so the expected value has to go through the same
  // step.
  EXPECT_EQ(config, normalized(default_app_config()));
  EXPECT_EQ(read_file(file()), app_config_to_pretty_json(config));
  EXPECT_FALSE(fs::exists(file().string() + ".bak"));  // there was no earlier file
  EXPECT_TRUE(fs::is_directory(dir() / "logs"));
  // Folder and file are open to their owner alone, since the configuration carries the admin
  // password hash and its salt.
  EXPECT_EQ(mode_of(dir()), 0700u);
  EXPECT_EQ(mode_of(file()), 0600u);
}

TEST_F(ConfigStoreTest, UnusableFilesAreMovedAsideAndTheDefaultsWritten) {
  // Columns count bytes from 1 and point at the byte where reading stopped. In the duplicate key
  // case the second "theme" spans columns 17 to 23, so its closing quote is reported. The byte
  // order mark is not counted: in {"theme":1} the digit is at column 10, although three bytes
  // precede the brace in the file.
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // the reader's error in the warning
  } cases[] = {
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
      {"truncated", R"({"version":1,)", "EOF while parsing a value at line 1 column 13"},
      {"duplicate key", R"({"theme":"dark","theme":"light"})", "duplicate field `theme` at line 1 column 23"},
      {"unknown theme", R"({"theme":"Dark"})",
       "unknown variant `Dark`, expected one of `dark`, `light`, `system`, `medium` at line 1 column 15"},
      {"byte order mark before a broken text", "\xEF\xBB\xBF{\"theme\":1}",
       "expected value at line 1 column 10"},
      {"not UTF-8", "{\"language\":\"\xE9\"}", "stream did not contain valid UTF-8 at line 1 column 14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case loads with the same stamp, so it needs a folder of its own; in a shared one the
    // plain name would be taken after the first case.
    TempHome home_of_case;
    const fs::path dir = home_of_case.config_dir();
    write_file(dir / "config.json", c.text);
    write_file(dir / "config.json.bak", R"({"theme":"light"})");  // not used: only a missing file is recovered

    LoadedConfig loaded = load_config_from(dir, kStamp);

    const fs::path aside = dir / "config.corrupt-20260102-030405.json";
    // Comparing the whole list also proves that there was one warning and no more.
    EXPECT_EQ(loaded.warnings, std::vector<std::string>{"Config could not be parsed (" + c.error + "); it was moved to " +
                                                        aside.string() + " and defaults were restored."});
    // The bytes must survive unchanged, including the mark and the invalid byte, so that the user
    // can still repair the text by hand.
    EXPECT_EQ(read_file(aside), c.text);
    AppConfig config = config_snapshot(*loaded.store);
    EXPECT_EQ(config, normalized(default_app_config()));
    EXPECT_EQ(read_file(dir / "config.json"), app_config_to_pretty_json(config));
  }
}

// As some editors save it: the mark is not part of the text.
TEST_F(ConfigStoreTest, AByteOrderMarkIsReadAsTheTextWithoutIt) {
  const std::string text = "\xEF\xBB\xBF{\"theme\":\"light\",\"aliases\":{\"s1\":\"Phone\"}}";
  write_file(file(), text);
  LoadedConfig loaded = load();
  // The streamed message is evaluated only when the check fails, and then the list has an entry,
  // so front() is not called on an empty vector.
  EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
  AppConfig config = config_snapshot(*loaded.store);
  EXPECT_EQ(config.theme, Theme::Light);
  EXPECT_EQ(config.aliases.at("s1"), "Phone");
  // A readable file is not rewritten by loading, so even the mark is still there.
  EXPECT_EQ(read_file(file()), text);
}

// A file far beyond any configuration is moved aside unread (sparse: it takes
// no disk, but reading it would take its size in memory).
TEST_F(ConfigStoreTest, AFileFarBeyondAnyConfigurationIsMovedAsideUnread) {
  write_file(file(), "{}");
  // 200 << 20 is 209715200, the size quoted in the warning; the limit there, 67108864, is 64 <<
  // 20. Growing the file fills it with zero bytes after the "{}".
  fs::resize_file(file(), 200ull << 20);
  LoadedConfig loaded = load();
  EXPECT_EQ(loaded.warnings,
            std::vector<std::string>{"Config could not be parsed (the file holds 209715200 bytes, more than the "
                                     "67108864 a configuration may); it was moved to " +
                                     quarantined() + " and defaults were restored."});
  // The full size under the new name shows that the file was renamed whole, not cut short.
  EXPECT_EQ(fs::file_size(quarantined()), 200ull << 20);
  EXPECT_EQ(config_snapshot(*loaded.store), normalized(default_app_config()));
  EXPECT_EQ(read_file(file()), app_config_to_pretty_json(config_snapshot(*loaded.store)));

  // 64 MiB itself is read, and refused by the reader as any such text is.
  write_file(file(), "{}");
  // The limit is inclusive. The object ends at column 2, so the first zero byte after it, at
  // column 3, is what the parser rejects.
  fs::resize_file(file(), 64ull << 20);
  LoadedConfig at_limit = load();
  ASSERT_EQ(at_limit.warnings.size(), 1u);
  // Only the beginning is compared: the first load already took the plain name for this stamp, so
  // the second file ends up under another one.
  EXPECT_TRUE(at_limit.warnings[0].starts_with("Config could not be parsed (trailing characters at line 1 column 3)"))
      << at_limit.warnings[0];
}

TEST_F(ConfigStoreTest, MissingFileIsRecoveredFromItsBackup) {
  AppConfig saved = default_app_config();
  saved.theme = Theme::Light;
  // Only the backup exists here. A config.json that is present but broken does not lead to it, as
  // the table of unusable files shows.
  write_file(dir() / "config.json.bak", app_config_to_pretty_json(saved));

  LoadedConfig loaded = load();
  EXPECT_EQ(loaded.warnings,
            std::vector<std::string>{"Config was missing; it was recovered from " + file().string() + ".bak."});
  EXPECT_EQ(config_snapshot(*loaded.store).theme, Theme::Light);
  // Recovery writes config.json at once. The text is compared with the snapshot and not with the
  // saved object, because loading normalises what it read.
  EXPECT_EQ(read_file(file()), app_config_to_pretty_json(config_snapshot(*loaded.store)));
}

TEST_F(ConfigStoreTest, ReadableFileIsRepairedInMemoryButNotRewrittenAtStart) {
  // Three things need repair: an active preset that is not in the list, a version below 1, and two
  // menu items that become equal once trimmed.
  const std::string text = R"({"activePresetId":"gone","version":0,"hiddenMenuItems":[" relay ","relay"]})";
  write_file(file(), text);
  LoadedConfig loaded = load();
  EXPECT_TRUE(loaded.warnings.empty());
  AppConfig config = config_snapshot(*loaded.store);
  EXPECT_EQ(config.presets.size(), 1u);
  EXPECT_EQ(config.active_preset_id, default_app_config().active_preset_id);
  EXPECT_TRUE(config.active_keymap_id.has_value());
  EXPECT_EQ(config.version, 1u);
  EXPECT_EQ(config.hidden_menu_items, std::vector<std::string>{"relay"});
  // The repairs exist in memory alone until something is saved, so starting the program does not
  // alter a file the user wrote.
  EXPECT_EQ(read_file(file()), text);

  ASSERT_TRUE(set_device_alias(*loaded.store, "s1", "Phone").ok());  // the next change writes the repaired form
  EXPECT_EQ(read_file(file()), app_config_to_pretty_json(config_snapshot(*loaded.store)));
  // The backup takes the previous file byte for byte, not its repaired form, so the user's own
  // text is still available after the first save.
  EXPECT_EQ(read_file(file().string() + ".bak"), text);
}

// What cannot be read as the file is reported with its place and left there
// until the first save moves it aside.
TEST_F(ConfigStoreTest, UnreadableFileIsKeptAndMovedAsideByTheFirstSave) {
  struct Case {
    const char* what;
    // Puts something other than a regular file at the path. Opening a FIFO for plain reading would
    // wait for a writer, so a loader that did so would hang here. The link names itself, relative
    // to its own folder, which gives the loop.
    std::function<void(const fs::path&)> plant;
    std::string reason;
  } cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directories(p); }, "Is a directory"},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
      {"link loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempHome home_of_case;
    const fs::path dir = home_of_case.config_dir();
    fs::create_directories(dir);
    const fs::path path = dir / "config.json";
    c.plant(path);
    LoadedConfig loaded = load_config_from(dir, kStamp);
    EXPECT_EQ(loaded.warnings, std::vector<std::string>{"Could not read config: " + c.reason + " (" + path.string() +
                                                        "); defaults are in use, and the next saved change moves "
                                                        "the file aside."});
    // symlink_status looks at the entry itself. Following the looping link, as fs::exists(path)
    // does, would end in an error.
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(path)));

    ASSERT_TRUE(set_device_alias(*loaded.store, "s1", "Phone").ok());
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      // The save makes its own stamp, so the full name is unknown and the entry is found by its
      // prefix; each match adds 1.
      aside += entry.path().filename().string().starts_with("config.corrupt-");
    }
    EXPECT_EQ(aside, 1);
    EXPECT_EQ(read_file(path), app_config_to_pretty_json(config_snapshot(*loaded.store)));
  }
}

TEST_F(ConfigStoreTest, FileThatCannotBeMovedAsideIsNeverOverwritten) {
  write_file(file(), "{broken");
  write_file(quarantined(), "earlier");
  // Together with the plain name this takes 100 names, the numbers running from 1 to 99. After
  // that loading gives up and leaves the file where it is, because renaming over an earlier copy
  // would destroy it.
  for (int i = 1; i < 100; ++i) write_file(dir() / ("config.corrupt-20260102-030405-" + std::to_string(i) + ".json"), "x");
  LoadedConfig loaded = load();
  ASSERT_EQ(loaded.warnings.size(), 1u);
  EXPECT_EQ(loaded.warnings[0],
            "Config could not be parsed (key must be a string at line 1 column 2); it could not be moved to " +
                quarantined() + " (File exists), so it was left in place, unchanged, and defaults were restored.");
  // Restoring the defaults means in memory only here: writing them would lose the one copy of the
  // user's text.
  EXPECT_EQ(read_file(file()), "{broken");

  // The first save tries again with its own stamp; those names are free, so it
  // moves the file aside and then writes.
  ASSERT_TRUE(set_device_alias(*loaded.store, "s1", "Phone").ok());
  EXPECT_EQ(read_file(file()), app_config_to_pretty_json(config_snapshot(*loaded.store)));
  // The new name depends on the time of the save, so the old text is looked for by content in
  // every entry.
  bool kept = false;
  for (const auto& entry : fs::directory_iterator(dir())) kept = kept || read_file(entry.path()) == "{broken";
  EXPECT_TRUE(kept);
}

TEST_F(ConfigStoreTest, FolderThatCannotBeCreatedIsReported) {
  // A regular file at the folder's own path makes every later step fail as well: the log folder,
  // the read and the write of the defaults each add a warning, in that order. The load still
  // returns a store that can be used, filled with the defaults.
  write_file(dir(), "a file where the folder goes");
  LoadedConfig loaded = load();
  // Fatal, because the checks below index the list up to 3.
  ASSERT_EQ(loaded.warnings.size(), 4u);
  EXPECT_EQ(loaded.warnings[0], "Could not create config directory: I/O error: Not a directory");
  EXPECT_TRUE(loaded.warnings[1].starts_with("Could not create log directory: I/O error: ")) << loaded.warnings[1];
  EXPECT_EQ(loaded.warnings[2], "Could not read config: Not a directory (" + file().string() +
                                    "); defaults are in use, and the next saved change moves the file aside.");
  EXPECT_TRUE(loaded.warnings[3].starts_with("Could not write default config: I/O error: ")) << loaded.warnings[3];
  EXPECT_EQ(config_snapshot(*loaded.store), normalized(default_app_config()));
}

// --- normalisation ---

TEST(NormalizeConfigTest, RepairsOnlyWhatItMust) {
  TempHome home;
  set_initial_admin_credential_file("");
  // Already normalised, so any difference after a case's change comes from that change alone.
  const AppConfig fresh = normalized(default_app_config());
  const std::string long_path = "/" + std::string(1023, 'r');  // 1024 bytes

  // An empty expected function states that the value must be left as given. The pairs mark the
  // borders of each repair: a record path of 1024 bytes stays and one of 1025 is replaced, and an
  // id that differs only in case counts as unknown.
  struct Case {
    const char* name;
    std::function<void(AppConfig&)> given;
    std::function<void(AppConfig&)> expected;  // applied to the given configuration
  } cases[] = {
      {"version 0 becomes 1", [](AppConfig& c) { c.version = 0; }, [](AppConfig& c) { c.version = 1; }},
      {"version 7 stays", [](AppConfig& c) { c.version = 7; }, [](AppConfig&) {}},
      {"no active preset", [](AppConfig& c) { c.active_preset_id.reset(); },
       [&](AppConfig& c) { c.active_preset_id = fresh.active_preset_id; }},
      {"active preset id in other case", [](AppConfig& c) { c.active_preset_id = "BALANCED-1080P"; },
       [&](AppConfig& c) { c.active_preset_id = fresh.active_preset_id; }},
      {"empty lists get the built-in entries",
       [](AppConfig& c) {
         c.presets.clear();
         c.keymaps.clear();
       },
       [&](AppConfig& c) {
         c.presets = fresh.presets;
         c.keymaps = fresh.keymaps;
       }},
      {"blank folders take the defaults",
       [](AppConfig& c) {
         c.paths.screenshot_dir = "   ";
         // U+3000, the ideographic space, counts as blank too, so a trim that knows only ASCII
         // whitespace would keep it as a folder name.
         c.paths.recording_dir = "\u3000";
         c.session_behavior.record_path = "";
       },
       [&](AppConfig& c) {
         c.paths = fresh.paths;
         c.session_behavior.record_path = fresh.session_behavior.record_path;
       }},
      {"a folder with blanks around it is kept", [](AppConfig& c) { c.paths.screenshot_dir = " /pics "; },
       [](AppConfig&) {}},
      {"record path of 1024 bytes stays", [&](AppConfig& c) { c.session_behavior.record_path = long_path; },
       [](AppConfig&) {}},
      {"record path of 1025 bytes does not", [&](AppConfig& c) { c.session_behavior.record_path = long_path + "r"; },
       [&](AppConfig& c) { c.session_behavior.record_path = fresh.session_behavior.record_path; }},
      {"menu items trimmed, without empties and repeats",
       [](AppConfig& c) { c.hidden_menu_items = {" relay ", "", "relay", "RELAY", "\t"}; },
       [](AppConfig& c) { c.hidden_menu_items = {"relay", "RELAY"}; }},
      {"a hash of one blank is not empty", [](AppConfig& c) { c.admin_password_hash = " "; }, [](AppConfig&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppConfig given = fresh;
    c.given(given);
    // Copied after the case's change, so expected describes only what normalising has to add to
    // it.
    AppConfig expected = given;
    c.expected(expected);
    AppConfig once = normalized(given);
    EXPECT_EQ(once, expected);
    EXPECT_EQ(normalized(once), once);  // normalising twice changes nothing more
  }
}

TEST(NormalizeConfigTest, InstallsTheInitialCredentialOnlyOverAnEmptyHash) {
  TempDir dir;
  const std::string salt(32, 'b');
  const std::string hash = admin_password_digest(salt, "initial");
  // A raw string ends at the parenthesis and quote together, so the JSON quotes around each value
  // belong to the neighbouring pieces. The result has the form {"salt":"bbb...","hash":"..."}.
  write_file(dir / "admin.json", R"({"salt":")" + salt + R"(","hash":")" + hash + R"("})");
  set_initial_admin_credential_file(dir / "admin.json");

  AppConfig empty = default_app_config();
  normalize_config(empty);
  EXPECT_EQ(empty.admin_password_hash, hash);
  EXPECT_EQ(empty.admin_password_salt, salt);

  // One blank is a hash that is set, so the credential file is not consulted even though it is
  // there, and the salt stays empty. Trimming before the test for emptiness would replace a stored
  // value.
  AppConfig blank = default_app_config();
  blank.admin_password_hash = " ";
  normalize_config(blank);
  EXPECT_EQ(blank.admin_password_hash, " ");
  EXPECT_EQ(blank.admin_password_salt, "");
  // The path outlives this test, so it is put back and not left pointing into the temporary
  // folder. Only non-fatal checks come before this line, so a failed one still reaches it.
  set_initial_admin_credential_file(kInitialAdminCredentialFile);
}

// --- changes and saves ---

SavedWirelessDevice device(std::string id, std::string address) {
  // The other fields keep their defaults. The mutators find entries by address, so two devices
  // made here with different ids can still match each other.
  SavedWirelessDevice d;
  d.id = std::move(id);
  d.address = std::move(address);
  return d;
}

TEST_F(ConfigStoreTest, MutatorsChangeMemoryAndFileTogether) {
  LoadedConfig loaded = load();
  ConfigStore& store = *loaded.store;
  // Kept because the first change must move exactly this text into the backup.
  const std::string first_text = read_file(file());

  auto aliased = set_device_alias(store, "serial 1", std::string("  Phone  "));
  ASSERT_TRUE(aliased.ok());
  EXPECT_EQ(aliased->aliases, (std::map<std::string, std::string>{{"serial 1", "Phone"}}));
  EXPECT_EQ(read_file(file()), app_config_to_pretty_json(*aliased));
  EXPECT_EQ(read_file(file().string() + ".bak"), first_text);
  // The new text goes through a .tmp file beside the target; none may remain after a successful
  // save.
  EXPECT_FALSE(fs::exists(file().string() + ".tmp"));

  // A blank alias is trimmed to nothing and removes the entry. The alias is then set again so that
  // std::nullopt also has something to remove.
  EXPECT_TRUE(set_device_alias(store, "serial 1", std::string(" \t "))->aliases.empty());
  ASSERT_TRUE(set_device_alias(store, "serial 1", std::string("Phone")).ok());
  EXPECT_TRUE(set_device_alias(store, "serial 1", std::nullopt)->aliases.empty());

  ASSERT_TRUE(upsert_saved_wireless_device(store, device("a", "10.0.0.1:5555")).ok());
  ASSERT_TRUE(upsert_saved_wireless_device(store, device("b", "10.0.0.2:5555")).ok());
  // An upsert would replace the entry with this address, so a list holding the address twice has
  // to be stored as a whole.
  ASSERT_TRUE(replace_config(store, [&] {
                AppConfig c = config_snapshot(store);
                c.saved_devices.push_back(device("c", "10.0.0.1:5555"));  // a second entry, same address
                c.saved_devices.push_back(device("d", "HOST:5555"));
                return c;
              }()).ok());
  auto upserted = upsert_saved_wireless_device(store, device("e", "10.0.0.1:5555"));
  ASSERT_TRUE(upserted.ok());
  auto ids = [](const AppConfig& c) {
    std::vector<std::string> out;
    for (const auto& d : c.saved_devices) out.push_back(d.id);
    return out;
  };
  EXPECT_EQ(ids(*upserted), (std::vector<std::string>{"e", "b", "c", "d"}));  // only the first match replaced

  auto removed = remove_saved_wireless_device(store, "host:5555");  // case-sensitive: nothing removed
  EXPECT_EQ(ids(*removed), (std::vector<std::string>{"e", "b", "c", "d"}));
  // Removal, unlike the upsert, takes every match: e and c share the address and both go, leaving
  // b and d.
  removed = remove_saved_wireless_device(store, "10.0.0.1:5555");
  EXPECT_EQ(ids(*removed), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(read_file(file()), app_config_to_pretty_json(config_snapshot(store)));
}

TEST_F(ConfigStoreTest, FailedSaveReturnsItsErrorAndChangesNothing) {
  LoadedConfig loaded = load();
  ConfigStore& store = *loaded.store;
  const std::string before = read_file(file());
  const AppConfig held = config_snapshot(store);
  // A folder under the temporary name makes the save fail before config.json is touched, and it
  // does so even for a user whom file permissions do not stop.
  fs::create_directory(file().string() + ".tmp");  // the temporary file cannot be written

  auto aliased = set_device_alias(store, "s1", std::string("Phone"));
  ASSERT_FALSE(aliased.ok());
  // The error names what is in the way, so the user can remove it.
  EXPECT_EQ(aliased.error().display(), "I/O error: " + file().string() +
                                           ".tmp is not a regular file of yours (Is a directory); remove it so the "
                                           "configuration can be saved");
  // Memory must not run ahead of the file: a change that could not be saved is not kept in the
  // store either.
  EXPECT_EQ(config_snapshot(store), held);

  AppConfig next = config_snapshot(store);
  next.theme = Theme::Medium;
  auto replaced = replace_config(store, next);
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(config_snapshot(store), held);
  EXPECT_EQ(read_file(file()), before);

  // The next save writes its own change only.
  fs::remove(file().string() + ".tmp");
  ASSERT_TRUE(set_device_alias(store, "s2", std::string("Tablet")).ok());
  AppConfig on_disk = app_config_from_json(read_file(file())).value();
  EXPECT_EQ(on_disk.theme, held.theme);
  // Had a failed attempt left its change in memory, this save would have written "s1" or the
  // medium theme along with "s2".
  EXPECT_EQ(on_disk.aliases, (std::map<std::string, std::string>{{"s2", "Tablet"}}));
  EXPECT_EQ(on_disk, config_snapshot(store));
}

TEST_F(ConfigStoreTest, ReplaceStoresTheNormalisedConfiguration) {
  LoadedConfig loaded = load();
  AppConfig next = config_snapshot(*loaded.store);
  next.active_preset_id.reset();
  next.hidden_menu_items = {" a ", "a"};
  // The result is what was stored, not what was passed in, so a caller has to go on with the
  // returned value.
  auto stored = replace_config(*loaded.store, next);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->active_preset_id, default_app_config().active_preset_id);
  EXPECT_EQ(stored->hidden_menu_items, std::vector<std::string>{"a"});
  EXPECT_EQ(config_snapshot(*loaded.store), *stored);
  EXPECT_EQ(read_file(file()), app_config_to_pretty_json(*stored));
}

}  // namespace
}  // namespace velmaro
