/*
 * Builds small folder trees of shell scripts and plain files, runs engine detection on them and
 * compares the whole result, warnings and their order included. Each table row has one function
 * that lays out the tree and adjusts the settings and environment, and another that builds the
 * expected result from the same root. The tree has to be complete before detection runs, because
 * detection looks at the files and runs the scripts for their versions. Two more tests cover a
 * version probe that hangs and the exact JSON text of a result.
 */
#include "engine/engine_detection.h"

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "core/async_runtime.h"
#include "support/paths.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Detection runs these files, so they need the `#!` line and the execute bit. perm_options::add
// keeps the bits the file already has and adds read, write and execute for the owner.
void write_program(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

void scrcpy_at(const fs::path& path, const std::string& version = "3.1") {
  write_program(path, "echo \"scrcpy " + version + " <https://github.com/Genymobile/scrcpy>\"");
}
// The line with the version goes to standard error and the banner to standard output. The rows
// expect 35.0.2-12147458, so detection has to read both streams.
void adb_at(const fs::path& path) {
  write_program(path, "echo 'Android Debug Bridge version 1.0.41'; echo 'Version 35.0.2-12147458' >&2");
}
// A plain file without the execute bit: the server is looked up, not run.
void server_at(const fs::path& path) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, "server");
}

const char* kNoScrcpy = "scrcpy was not found. Add it to bin/, configure a custom path, or install it on PATH.";
const char* kNoAdb = "adb was not found. Add it to bin/, configure a custom path, or install it on PATH.";
const char* kMismatch =
    "adb and scrcpy are resolved from different folders. Pair them in the same folder to avoid version mismatches.";

EngineTool tool(std::string kind, const fs::path& path, std::string source, std::optional<std::string> version) {
  return EngineTool{std::move(kind), path.string(), std::move(source), std::move(version)};
}

// scrcpy and the scrcpy that sessions run are always the same file here.
EngineInfo engine(std::optional<EngineTool> adb, std::optional<EngineTool> scrcpy,
                  std::optional<ServerFileInfo> server, std::vector<std::string> warnings) {
  EngineInfo info;
  info.adb = std::move(adb);
  // Copied and not moved, because `scrcpy` is read again below to fill scrcpy_session.
  info.scrcpy = scrcpy;
  if (scrcpy) {
    info.scrcpy_session = scrcpy;
    info.scrcpy_session->kind = "scrcpy-session";
  }
  info.server = std::move(server);
  info.warnings = std::move(warnings);
  return info;
}

ServerFileInfo server(const fs::path& path) { return ServerFileInfo{path.string(), true}; }

// Both functions take the root because the temporary folder differs from row to row, so paths
// cannot be written into the table.
struct Row {
  std::string name;
  // Lays out the tree under `root` and says what detection is given.
  std::function<void(const fs::path& root, EngineSearchSettings&, EngineEnvironment&)> arrange;
  std::function<EngineInfo(const fs::path& root)> expected;
};

// A row that leaves env.search_dirs alone gets root/bin and then root/other, which the test sets
// before it calls arrange.
std::vector<Row> rows() {
  return {
      {"nothing installed anywhere", [](const fs::path&, EngineSearchSettings&, EngineEnvironment&) {},
       [](const fs::path&) { return engine(std::nullopt, std::nullopt, std::nullopt, {kNoScrcpy, kNoAdb}); }},
      {"scrcpy, adb and the server in one search folder",
       [](const fs::path& root, EngineSearchSettings&, EngineEnvironment&) {
         scrcpy_at(root / "bin/scrcpy");
         adb_at(root / "bin/adb");
         server_at(root / "bin/scrcpy-server");
       },
       [](const fs::path& root) {
         // adb lies beside the chosen scrcpy, so its source is "paired" and not "bundled",
         // although bin is a search folder too.
         return engine(tool("adb", root / "bin/adb", "paired", "35.0.2-12147458"),
                       tool("scrcpy", root / "bin/scrcpy", "bundled", "3.1"),
                       server(root / "bin/scrcpy-server"),
                       {});
       }},
      {"custom folders for both, the adb text with blanks around it",
       [](const fs::path& root, EngineSearchSettings& s, EngineEnvironment&) {
         scrcpy_at(root / "custom/scrcpy");
         adb_at(root / "tools/adb");
         server_at(root / "custom/scrcpy-server");
         // Both settings name a folder, not a program; the expected paths have the program name
         // added. The blanks around the adb text are trimmed before the lookup.
         s.scrcpy_path = (root / "custom").string();
         s.adb_path = " " + (root / "tools").string() + " ";
       },
       [](const fs::path& root) {
         // custom and tools are two folders, so the mismatch warning is due even though the user
         // chose both.
         return engine(tool("adb", root / "tools/adb", "custom", "35.0.2-12147458"),
                       tool("scrcpy", root / "custom/scrcpy", "custom", "3.1"),
                       server(root / "custom/scrcpy-server"),
                       {kMismatch});
       }},
      {"custom paths that lead nowhere fall back to the searches",
       [](const fs::path& root, EngineSearchSettings& s, EngineEnvironment&) {
         scrcpy_at(root / "bin/scrcpy");
         adb_at(root / "bin/adb");
         server_at(root / "bin/scrcpy-server");
         s.scrcpy_path = (root / "missing").string();
         // Blanks alone count as a path that was given, not as an unset one. The warning repeats
         // the raw text, so its end is one separating space plus these three blanks.
         s.adb_path = "   ";
       },
       [](const fs::path& root) {
         return engine(tool("adb", root / "bin/adb", "paired", "35.0.2-12147458"),
                       tool("scrcpy", root / "bin/scrcpy", "bundled", "3.1"),
                       server(root / "bin/scrcpy-server"),
                       {"Custom scrcpy path was not found: " + (root / "missing").string(),
                          "Custom adb path was not found:    "});
       }},
      {"adb on PATH, scrcpy in a search folder, no server",
       [](const fs::path& root, EngineSearchSettings&, EngineEnvironment& env) {
         scrcpy_at(root / "bin/scrcpy", "2.7");
         adb_at(root / "usr/bin/adb");
         // The empty entry, the relative one and the folder that does not exist must not stop the
         // search, which finds adb in the last entry.
         env.path_dirs = {"", "relative", root / "empty", root / "usr/bin"};
       },
       [](const fs::path& root) {
         // The folders bin and usr/bin differ, yet no mismatch warning is expected when adb comes
         // from PATH. The missing server is reported before the old version, and the comparison
         // depends on that order.
         return engine(tool("adb", root / "usr/bin/adb", "path", "35.0.2-12147458"),
                       tool("scrcpy", root / "bin/scrcpy", "bundled", "2.7"),
                       std::nullopt,
                       {"scrcpy-server is missing (expected at " + (root / "bin/scrcpy-server").string() +
                      "). Download the matching server from the scrcpy release.",
                  "scrcpy 2.7 detected. Velmaro targets scrcpy 3.0+, and some options may be unavailable."});
       }},
      {"adb and scrcpy in different search folders",
       [](const fs::path& root, EngineSearchSettings&, EngineEnvironment&) {
         scrcpy_at(root / "bin/scrcpy");
         adb_at(root / "other/adb");
         // The server lies in the second search folder, away from scrcpy in the first, and is
         // still found there.
         server_at(root / "other/scrcpy-server");
       },
       [](const fs::path& root) {
         return engine(tool("adb", root / "other/adb", "bundled", "35.0.2-12147458"),
                       tool("scrcpy", root / "bin/scrcpy", "bundled", "3.1"),
                       server(root / "other/scrcpy-server"),
                       {kMismatch});
       }},
      {"a scrcpy that prints no version, the server from an installed layout",
       [](const fs::path& root, EngineSearchSettings& s, EngineEnvironment& env) {
         // The script prints no version and exits with 3. scrcpy is still reported, with no
         // version and without a warning about its age.
         write_program(root / "prefix/bin/scrcpy", "echo 'hello'; exit 3");
         adb_at(root / "prefix/bin/adb");
         // Two servers are present. The one in share/scrcpy next to the bin folder of the custom
         // scrcpy must win over the one in the search folder.
         server_at(root / "prefix/share/scrcpy/scrcpy-server");
         server_at(root / "bin/scrcpy-server");
         env.server_path_variable = (root / "nowhere/scrcpy-server").string();  // passed over
         s.scrcpy_path = (root / "prefix/bin/scrcpy").string();
       },
       [](const fs::path& root) {
         // prefix/bin is not a search folder, so adb is found there only because the custom scrcpy
         // lies in it; hence "paired".
         return engine(tool("adb", root / "prefix/bin/adb", "paired", "35.0.2-12147458"),
                       tool("scrcpy", root / "prefix/bin/scrcpy", "custom", std::nullopt),
                       server(root / "prefix/share/scrcpy/scrcpy-server"),
                       {});
       }},
      {"SCRCPY_SERVER_PATH wins; a server without scrcpy gives no server warning",
       [](const fs::path& root, EngineSearchSettings&, EngineEnvironment& env) {
         adb_at(root / "bin/adb");
         server_at(root / "elsewhere/scrcpy-server");
         server_at(root / "bin/scrcpy-server");
         // The blanks and the newline around the variable's text have to be trimmed, or the path
         // would name no file and the server in bin would be taken.
         env.server_path_variable = "  " + (root / "elsewhere/scrcpy-server").string() + "\n";
       },
       [](const fs::path& root) {
         // With no scrcpy to pair with, the adb from the search folder is "bundled".
         return engine(tool("adb", root / "bin/adb", "bundled", "35.0.2-12147458"),
                       std::nullopt,
                       server(root / "elsewhere/scrcpy-server"),
                       {kNoScrcpy});
       }},
      {"the first search folder wins; a repeated folder is searched once",
       [](const fs::path& root, EngineSearchSettings&, EngineEnvironment& env) {
         scrcpy_at(root / "other/scrcpy", "3.0");
         scrcpy_at(root / "bin/scrcpy", "3.2");
         adb_at(root / "other/adb");
         // This replaces the default folders. The first entry means root/bin, and the expected
         // path has no ".." in it, so the reported path must be normalized. bin holds no adb, so
         // that search goes on to other.
         env.search_dirs = {root / "other/../bin", root / "bin", root / "other"};
         // No search folder holds a server here, so the lookup gets as far as the system folders.
         env.system_server_dirs = {root / "system"};
         server_at(root / "system/scrcpy-server");
       },
       [](const fs::path& root) {
         return engine(tool("adb", root / "other/adb", "bundled", "35.0.2-12147458"),
                       tool("scrcpy", root / "bin/scrcpy", "bundled", "3.2"),
                       server(root / "system/scrcpy-server"),
                       {kMismatch});
       }},
  };
}

// resolve_engine is asynchronous; the fixture owns the runtime that runs it and blocks until the
// result is there.
class EngineDetection : public ::testing::Test {
 protected:
  EngineInfo detect(const EngineSearchSettings& settings, const EngineEnvironment& env) {
    return runtime_.block_on(resolve_engine(settings, env));
  }
  AsyncRuntime runtime_;
};

TEST_F(EngineDetection, TableOfFolderTrees) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    // Results are compared as path strings. Resolving symbolic links in the temporary path first
    // keeps a linked temporary folder from making equal paths look different.
    const fs::path root = fs::canonical(dir.path());
    EngineSearchSettings settings;
    EngineEnvironment env;
    // Set before arrange, so that a row can replace the list.
    env.search_dirs = {root / "bin", root / "other"};
    row.arrange(root, settings, env);
    // expected() builds values from the root and touches no files, so it does not matter which of
    // the two arguments is evaluated first.
    EXPECT_EQ(detect(settings, env), row.expected(root));
  }
}

TEST_F(EngineDetection, AHangingVersionProbeIsCutOffAtTheLimit) {
  TempDir dir;
  const fs::path root = fs::canonical(dir.path());
  // `exec` turns the shell into the sleep, so ending the probed process ends the sleep too and
  // leaves no child behind.
  write_program(root / "bin/scrcpy", "exec sleep 30");
  server_at(root / "bin/scrcpy-server");
  EngineEnvironment env;
  env.search_dirs = {root / "bin"};
  env.probe_limit = std::chrono::seconds(1);
  const auto started = std::chrono::steady_clock::now();
  const EngineInfo info = detect({}, env);
  // The limit is 1 second and the script sleeps for 30. A bound of 10 leaves room for a slow
  // machine and still fails if the probe is waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_TRUE(info.scrcpy);
  // A timeout costs only the version: scrcpy itself stays in the result, and the sole warning is
  // about the missing adb.
  EXPECT_EQ(info.scrcpy->version, std::nullopt);
  EXPECT_EQ(info.warnings, (std::vector<std::string>{kNoAdb}));
}

// Compares the text and not parsed JSON, so the key order counts. Empty optionals are written as
// null and not left out, and the two scrcpy entries differ in version to show that each is written
// from its own field.
TEST(EngineInfoJson, WritesEveryKeyInOrder) {
  EngineInfo info;
  info.scrcpy = EngineTool{"scrcpy", "/opt/s/scrcpy", "custom", std::nullopt};
  info.scrcpy_session = EngineTool{"scrcpy-session", "/opt/s/scrcpy", "custom", "3.1"};
  info.warnings = {"w"};
  EXPECT_EQ(engine_info_json(info),
            R"({"adb":null,"scrcpy":{"kind":"scrcpy","path":"/opt/s/scrcpy","source":"custom","version":null},)"
            R"("scrcpySession":{"kind":"scrcpy-session","path":"/opt/s/scrcpy","source":"custom","version":"3.1"},)"
            R"("server":null,"warnings":["w"],"platform":"linux"})");
}

}  // namespace
}  // namespace velmaro
