/*
 * Sends command requests through invoke_dispatch and checks the text, the number and the thread of
 * the answers. A request is looked up in a command table, either the program's own or the small
 * probe table here; its arguments are read from the JSON payload or taken from the registry, and
 * the outcome returns through a ReplyChannel into Answers. Synchronous commands answer inside the
 * call. Asynchronous ones go to the executor of Workers, whose threads run after start(), so a
 * test can look at the state before any task has run.
 */
#include "core/commands/dispatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/redirect_error.hpp>
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/command_table.h"
#include "app/commands/command_rows.h"
#include "core/async_runtime.h"
#include "core/commands/command_entry.h"
#include "core/ready_signal.h"
#include "support/paths.h"
#include "support/recording_shell.h"
#include "support/temp_home.h"

namespace velmaro {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// What the reply channel received, and on which thread.
struct Answer {
  bool ok = false;
  std::string json;
  std::thread::id thread;
};

// Collects replies that may come from several threads at once. The number of replies is kept apart
// from the latest reply, so a command that answers twice shows up in counts() although its second
// answer replaces the first.
class Answers {
 public:
  ReplyChannel channel(int id) {
    // Captures this, so the collector has to outlive each task that still holds a channel.
    return ReplyChannel([this, id](bool ok, std::string json) {
      std::lock_guard lock(mutex_);
      ++count_[id];
      answers_[id] = Answer{ok, std::move(json), std::this_thread::get_id()};
      changed_.notify_all();
    });
  }

  std::optional<Answer> get(int id) const {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(id);
    if (it == answers_.end()) return std::nullopt;
    return it->second;
  }

  // Counts different ids, not replies: a second answer to the same id does not bring the wait
  // closer to its end. Returns false when the limit passes first.
  bool wait_for_count(std::size_t n, std::chrono::milliseconds limit = 20s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return answers_.size() >= n; });
  }

  Answer wait(int id) {
    std::unique_lock lock(mutex_);
    // The result of the wait is not needed, as the next line looks again under the same lock.
    // After 20 s without an answer the caller gets "<no answer>" and fails on its comparison
    // instead of hanging.
    changed_.wait_for(lock, 20s, [&] { return answers_.count(id) > 0; });
    return answers_.count(id) ? answers_.at(id) : Answer{false, "<no answer>", {}};
  }

  std::map<int, int> counts() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, Answer> answers_;
  std::map<int, int> count_;
};

// The expected form of a plain text in a reply. Errors are sent as JSON strings too, so expected
// messages go through this before they are compared.
std::string js(std::string_view text) { return to_reply_json(text); }

// An io_context run by a few threads, started on demand.
class Workers {
 public:
  explicit Workers(int threads = 4) : threads_(threads) {}
  ~Workers() { stop(); }
  // Work posted before this call waits in the io_context, which the tests use to show that nothing
  // ran early.
  void start() {
    for (int i = 0; i < threads_; ++i) pool_.emplace_back([this] { io.run(); });
  }
  void stop() {
    // The guard keeps run() from returning while there is nothing to do, so it has to go before
    // the joins or they would not end. The threads still finish the work already queued. A second
    // call finds no threads, so the destructor can follow an explicit stop.
    guard_.reset();
    for (auto& t : pool_) t.join();
    pool_.clear();
  }
  // Must be asked before stop(), which empties the pool.
  std::set<std::thread::id> ids() const {
    std::set<std::thread::id> out;
    for (auto& t : pool_) out.insert(t.get_id());
    return out;
  }
  // Declared before the guard, which is built from it: members are initialized in the order of
  // their declaration.
  asio::io_context io;

 private:
  int threads_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_ = asio::make_work_guard(io);
  std::vector<std::thread> pool_;
};

// --- probe commands: one per argument kind, answering what they were given ---

struct Thrower {};

}  // namespace

// One of the program's own kinds, described for the JSON layer.
enum class ProbeMode : std::uint8_t { Admin, User };
// A specialization has to stand in a namespace that encloses its template, so the unnamed
// namespace is closed around it. The names follow the order of the enumerators: Admin, with value
// 0, reads and writes as "admin".
template <>
struct json::Enum<ProbeMode> {
  static constexpr std::array<std::string_view, 2> names{"admin", "user"};
};

namespace {

// Atomic because asynchronous bodies raise it from worker threads. It is shared by the tests of
// one process, so a test that checks it sets it to zero first.
std::atomic<int> g_body_runs{0};

const CommandTable& probe_table() {
  using namespace param;
  // Static, so the pointer to it in a DispatchContext stays valid for tasks that finish after the
  // call has returned.
  static const CommandTable table({
      sync_command("text", [](std::string v) { return v; }, Text{"v"}),
      sync_command("optional_text", [](std::optional<std::string> v) { return v; }, OptionalText{"v"}),
      sync_command("whole", [](std::optional<std::uint64_t> v) { return v; }, OptionalWholeNumber{"v"}),
      sync_command("port", [](std::uint16_t v) { return v; }, Port{"v"}),
      sync_command("optional_port", [](std::optional<std::uint16_t> v) { return v; }, OptionalPort{"v"}),
      sync_command("int32", [](std::int32_t v) { return v; }, Int32{"v"}),
      sync_command("boolean", [](bool v) { return v; }, Boolean{"v"}),
      sync_command("texts", [](std::vector<std::string> v) { return v; }, TextList{"v"}),
      sync_command("any", [](nlohmann::json v) { return v; }, AnyValue{"v"}),
      sync_command("mode", [](ProbeMode v) { return v; }, Required<ProbeMode>{"v"}),
      sync_command("two",
                   [](std::string a, std::string b) {
                     ++g_body_runs;
                     return a + b;
                   },
                   Text{"a"}, Text{"b"}),
      sync_command("state", [](std::shared_ptr<AppState> s) { return s != nullptr; }, State{}),
      sync_command("manager", [](std::shared_ptr<Thrower>) { return true; }, Manager<Thrower>{}),
      sync_command("window", [](CallingWindow w) { return w.label; }, Window{}),
      sync_command("nothing", [] {}),
      sync_command("fails", []() -> Result<void> { return AppError::not_found("Preset not found"); }),
      sync_command("throws", []() -> std::string { throw std::runtime_error("boom"); }),
      async_command("async_text",
                    [](std::string v) {
                      ++g_body_runs;
                      return v;
                    },
                    Text{"v"}),
      async_command("async_fails", []() -> Result<std::string> { return AppError::timeout("slow"); }),
      async_command("async_throws", []() -> asio::awaitable<std::string> {
        throw std::runtime_error("boom");
        // Not reached, but its co_return makes the lambda a coroutine. Without it the exception
        // would leave the plain call of the body instead of coming out when the result is awaited.
        co_return "";
      }),
  });
  return table;
}

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() { registry.set_app(shell); }

  // A null table stands for the program's own commands. The reply goes to answers under the given
  // id, and the returned flag tells whether the name was found.
  bool dispatch(const CommandTable* table, int id, std::string command, std::string payload,
                std::string window = "main") {
    DispatchContext context{&registry, workers.io.get_executor(), table ? table : &app::command_table()};
    return invoke_dispatch(CommandRequest{std::move(window), std::move(command), std::move(payload), answers.channel(id)},
                           context);
  }

  // A synchronous probe call, answered inside the dispatch call.
  Answer probe(std::string command, std::string payload, std::string window = "main") {
    // Uses id 0 for each probe, since Answers keeps the latest reply. The answer is read without
    // waiting, so this suits synchronous commands alone.
    EXPECT_TRUE(dispatch(&probe_table(), 0, std::move(command), std::move(payload), std::move(window)));
    auto answer = answers.get(0);
    EXPECT_TRUE(answer.has_value()) << "not answered inside the dispatch call";
    return answer.value_or(Answer{});
  }

  std::shared_ptr<testing::RecordingShell> shell = std::make_shared<testing::RecordingShell>();
  ManagedState registry;
  Answers answers;
  Workers workers;  // stopped first: no task outlives what it answers to
};

// --- names ---

TEST_F(DispatchTest, OnlyTheExactNameMatches) {
  // Near misses: other capitals, blanks at either end, a shortened name and an empty one. A lookup
  // that trimmed, ignored case or matched prefixes would find one of them.
  const std::vector<std::string> unknown = {"Now_iso_string", "now_iso_string ", " now_iso_string", "now_i",
                                            "now_iso_strin", "NOW_ISO_STRING", "", "start_sessions"};
  int id = 0;
  for (const auto& name : unknown) {
    ++id;
    // An unknown name makes the call return false and is answered as well, so whoever sent the
    // request is not left waiting.
    EXPECT_FALSE(dispatch(nullptr, id, name, "{}")) << name;
    auto answer = answers.get(id);
    ASSERT_TRUE(answer) << name;
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->json, js("Command " + name + " not found"));
  }
  EXPECT_TRUE(dispatch(nullptr, 100, "now_iso_string", "{}"));
  EXPECT_TRUE(answers.get(100)->ok);
}

// The command index, shared with the web command layer's test: every command
// of the program, how it is answered and its parameters in order, written as
// the table's rows describe them (the program's own types read as "typed").
struct IndexRow {
  std::string name;
  CommandMode mode;
  std::string parameters;
};

// An entry that is plain text is used as it stands. An object becomes its key and kind: key "v"
// with kind "port" and optional true gives "v port, optional". A kind outside the plain ones is
// written as "typed".
std::string index_parameter(const nlohmann::json& p) {
  static const std::set<std::string> plain_kinds = {"text",          "whole number",  "port",          "32-bit integer",
                                                    "true or false", "list of texts", "any JSON value"};
  if (p.is_string()) return p.get<std::string>();
  const auto kind = p.at("kind").get<std::string>();
  return p.at("key").get<std::string>() + " " + (plain_kinds.count(kind) ? kind : "typed") +
         (p.value("optional", false) ? ", optional" : "");
}

const std::vector<IndexRow>& command_index() {
  // Read once, on first use, and kept. A bad entry is therefore reported in whichever test asks
  // for the index first.
  static const std::vector<IndexRow> index = [] {
    std::vector<IndexRow> rows;
    const auto file = nlohmann::json::parse(testing::read_file(testing::fixtures_dir() / "command-index.json"));
    for (const auto& command : file.at("commands")) {
      const auto mode = command.at("mode").get<std::string>();
      // Needed because the conversion below takes whatever is not "sync" as Async; a misspelt mode
      // would otherwise pass unnoticed.
      EXPECT_TRUE(mode == "sync" || mode == "async") << command.dump();
      std::vector<std::string> parameters;
      for (const auto& p : command.at("parameters")) parameters.push_back(index_parameter(p));
      std::string joined;
      for (const auto& p : parameters) joined += (joined.empty() ? "" : "; ") + p;
      rows.push_back({command.at("name").get<std::string>(), mode == "sync" ? CommandMode::Sync : CommandMode::Async,
                      joined});
    }
    return rows;
  }();
  return index;
}

// Here the clipboard and the file manager belong to the desktop shell, so
// these bodies also take the application handle, which is always there.
const std::set<std::string_view> kTakesTheShell = {"get_pc_clipboard", "set_pc_clipboard", "reveal_path"};

// Must join with the same "; " as command_index, because EveryRowMatchesTheIndex compares the two
// texts directly.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

TEST(CommandTableTest, EveryRowMatchesTheIndex) {
  ASSERT_EQ(command_index().size(), 96u);
  // Holds views and pointers into the index rows. They stay valid because the index is static and
  // does not change after it is built.
  std::map<std::string_view, const IndexRow*> by_name;
  int sync = 0;
  for (const auto& row : command_index()) {
    EXPECT_TRUE(by_name.emplace(row.name, &row).second) << row.name << " listed twice in the index";
    sync += row.mode == CommandMode::Sync;
  }
  EXPECT_EQ(sync, 22);
  std::set<std::string_view> seen;
  for (const auto& row : app::command_table().rows()) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(seen.insert(row.name).second) << "listed twice";
    auto it = by_name.find(row.name);
    ASSERT_NE(it, by_name.end()) << "not a command of the program";
    EXPECT_EQ(row.mode, it->second->mode);
    // Together with the next line this asks for exactly one body per row, the one that fits its
    // mode; a row with both or with neither fails.
    EXPECT_EQ(row.mode == CommandMode::Sync, static_cast<bool>(row.run_sync));
    EXPECT_EQ(row.mode == CommandMode::Async, static_cast<bool>(row.run_async));
    std::string expected(it->second->parameters);
    // The extra handle comes first: an index entry "text text" is expected as "app; text text",
    // and an entry without parameters as "app".
    if (kTakesTheShell.count(row.name)) expected = expected.empty() ? "app" : "app; " + expected;
    EXPECT_EQ(joined(row.parameters), expected);
  }
}

// --- argument readers ---

struct ReaderCase {
  std::string command;
  std::string payload;
  bool ok;
  std::string reply;  // the success body, or the reason inside the invalid-args text
};

TEST_F(DispatchTest, ArgumentReadersAcceptTheirKindAndNameWhatTheyFound) {
  // A number written with a fraction or an exponent counts as floating point even if its value is
  // whole, so 2.0 and 1e2, shown as 100.0, are refused. An integer outside the range is an invalid
  // value, not an invalid type: a port takes 65535 but not 65536. A required argument tells null
  // from a missing key, while for an optional one both mean no value.
  const std::vector<ReaderCase> cases = {
      // text
      {"text", R"({"v":"a\"b\nc é"})", true, R"("a\"b\nc é")"},
      {"text", R"({})", false, "command text missing required key v"},
      {"text", R"({"v":null})", false, "invalid type: null, expected a string"},
      {"text", R"({"v":5})", false, "invalid type: integer `5`, expected a string"},
      {"text", R"({"v":true})", false, "invalid type: boolean `true`, expected a string"},
      {"text", R"({"v":["a"]})", false, "invalid type: sequence, expected a string"},
      {"text", R"({"v":{}})", false, "invalid type: map, expected a string"},
      {"text", R"({"V":"a"})", false, "command text missing required key v"},  // keys are exact
      {"text", R"({"v":"x","other":1})", true, R"("x")"},                      // others ignored
      {"text", R"({"v":"a","v":"b"})", true, R"("b")"},                        // the later wins
      {"text", R"([])", false, "command text missing required key v"},         // not an object
      // a payload that does not parse: the reader's error, for the first argument read
      {"text", R"(not json)", false, "expected ident at line 1 column 2"},
      {"optional_text", R"({"v":"a")", false, "EOF while parsing an object at line 1 column 8"},
      // text, optional
      {"optional_text", R"({})", true, "null"},
      {"optional_text", R"({"v":null})", true, "null"},
      {"optional_text", R"({"v":""})", true, R"("")"},
      {"optional_text", R"({"v":1.5})", false, "invalid type: floating point `1.5`, expected a string"},
      // whole number, optional
      {"whole", R"({"v":18446744073709551615})", true, "18446744073709551615"},
      {"whole", R"({"v":0})", true, "0"},
      {"whole", R"({"v":-1})", false, "invalid value: integer `-1`, expected u64"},
      {"whole", R"({"v":2.0})", false, "invalid type: floating point `2.0`, expected u64"},
      {"whole", R"({"v":1e2})", false, "invalid type: floating point `100.0`, expected u64"},
      {"whole", R"({"v":-12.5})", false, "invalid type: floating point `-12.5`, expected u64"},
      {"whole", R"({"v":"7"})", false, "invalid type: string \"7\", expected u64"},
      // port
      {"port", R"({"v":5555})", true, "5555"},
      {"port", R"({"v":0})", true, "0"},
      {"port", R"({"v":65535})", true, "65535"},
      {"port", R"({"v":65536})", false, "invalid value: integer `65536`, expected u16"},
      {"port", R"({"v":70000})", false, "invalid value: integer `70000`, expected u16"},
      {"port", R"({"v":-1})", false, "invalid value: integer `-1`, expected u16"},
      {"port", R"({"v":5555.5})", false, "invalid type: floating point `5555.5`, expected u16"},
      {"port", R"({"v":5555.0})", false, "invalid type: floating point `5555.0`, expected u16"},
      {"port", R"({"v":"5555"})", false, "invalid type: string \"5555\", expected u16"},
      {"port", R"({"v":null})", false, "invalid type: null, expected u16"},
      {"port", R"({})", false, "command port missing required key v"},
      // port, optional
      {"optional_port", R"({"v":null})", true, "null"},
      {"optional_port", R"({})", true, "null"},
      {"optional_port", R"({"v":70000})", false, "invalid value: integer `70000`, expected u16"},
      // 32-bit integer
      {"int32", R"({"v":-2147483648})", true, "-2147483648"},
      {"int32", R"({"v":2147483647})", true, "2147483647"},
      {"int32", R"({"v":2147483648})", false, "invalid value: integer `2147483648`, expected i32"},
      {"int32", R"({"v":-2147483649})", false, "invalid value: integer `-2147483649`, expected i32"},
      {"int32", R"({"v":3.0})", false, "invalid type: floating point `3.0`, expected i32"},
      // true or false
      {"boolean", R"({"v":false})", true, "false"},
      {"boolean", R"({"v":0})", false, "invalid type: integer `0`, expected a boolean"},
      {"boolean", R"({"v":"true"})", false, "invalid type: string \"true\", expected a boolean"},
      // list of texts
      {"texts", R"({"v":[]})", true, "[]"},
      {"texts", R"({"v":["a","b"]})", true, R"(["a","b"])"},
      {"texts", R"({"v":["a",1,null]})", false, "invalid type: integer `1`, expected a string"},
      {"texts", R"({"v":"a"})", false, "invalid type: string \"a\", expected a sequence"},
      {"texts", R"({"v":null})", false, "invalid type: null, expected a sequence"},
      // any JSON value
      {"any", R"({"v":null})", true, "null"},
      {"any", R"({"v":{"b":1,"a":[true]}})", true, R"({"a":[true],"b":1})"},
      {"any", R"({})", false, "command any missing required key v"},
      // the program's own types, through their owner's reader
      {"mode", R"({"v":"admin"})", true, R"("admin")"},
      {"mode", R"({"v":{"user":null}})", true, R"("user")"},
      {"mode", R"({"v":"Admin"})", false, "unknown variant `Admin`, expected `admin` or `user`"},
      {"mode", R"({"v":{"admin":null,"user":null}})", false,
       "invalid value: map, expected map with a single key"},
      {"mode", R"({"v":0})", false, "invalid type: integer `0`, expected string or map"},
      {"mode", R"({"v":null})", false, "invalid type: null, expected string or map"},
      {"mode", R"({})", false, "command mode missing required key v"},
      // found texts escape what a reader cannot show plainly
      {"int32", "{\"v\":\"q\\\"\\\\\\t\\u0001é\"}", false,
       "invalid type: string \"q\\\"\\\\\\t\\u{1}é\", expected i32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.payload);
    Answer answer = probe(c.command, c.payload);
    EXPECT_EQ(answer.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(answer.json, c.reply);
    } else {
      // The cases list the reason alone. The text before it is the same for each of them, as the
      // probe commands used here name their argument v.
      EXPECT_EQ(answer.json, js("invalid args `v` for command `" + c.command + "`: " + c.reply));
    }
  }
}

TEST_F(DispatchTest, TheFirstFailingParameterDecidesAndTheBodyDoesNotRun) {
  // Earlier tests in the process may have raised the counter.
  g_body_runs = 0;
  EXPECT_EQ(probe("two", R"({})").json, js("invalid args `a` for command `two`: command two missing required key a"));
  EXPECT_EQ(probe("two", R"({"a":"x","b":1})").json,
            js("invalid args `b` for command `two`: invalid type: integer `1`, expected a string"));
  // Both arguments are wrong and the first one declared is named. The order is that of the
  // command's parameters, not of the payload: below, b comes first in the object and the answer is
  // still "xy".
  EXPECT_EQ(probe("two", R"({"a":1,"b":1})").json,
            js("invalid args `a` for command `two`: invalid type: integer `1`, expected a string"));
  EXPECT_EQ(g_body_runs, 0);
  EXPECT_EQ(probe("two", R"({"b":"y","a":"x"})").json, R"("xy")");
  EXPECT_EQ(g_body_runs, 1);
}

TEST_F(DispatchTest, InjectedParametersFailOnlyWhenMissing) {
  // The registry holds nothing but the shell so far, so both lookups fail, and the message names
  // the kind of parameter and the command.
  EXPECT_EQ(probe("state", "{}").json, js("state not managed for field `state` on command `state`"));
  EXPECT_EQ(probe("manager", "{}").json, js("state not managed for field `manager` on command `manager`"));
  EXPECT_EQ(probe("window", "{}", "").json, js("command `window` was not called from a window"));

  velmaro::testing::TempHome home;  // the state loads its configuration from there
  registry.manage(create_app_state(shell));
  // Managed objects are found by their type, so this entry serves the "manager" command and leaves
  // the state for "state" alone.
  registry.manage(std::make_shared<Thrower>());
  EXPECT_EQ(probe("state", "{}").json, "true");
  EXPECT_EQ(probe("manager", "{}").json, "true");
  EXPECT_EQ(probe("window", "{}", "toolbar-1").json, R"("toolbar-1")");
}

TEST_F(DispatchTest, BodiesAnswerValueNothingErrorOrFailure) {
  // A body without a result answers null. A returned error is shown with the text of its kind,
  // here "Not found: ", and an exception is caught and turned into an answer that names the
  // command.
  const std::vector<std::tuple<std::string, bool, std::string>> cases = {
      {"nothing", true, "null"},
      {"fails", false, js("Not found: Preset not found")},
      {"throws", false, js("Command throws failed: boom")},
  };
  for (const auto& [command, ok, json] : cases) {
    Answer answer = probe(command, "{}");
    EXPECT_EQ(answer.ok, ok) << command;
    EXPECT_EQ(answer.json, json) << command;
  }
}

// --- sync and async answering ---

TEST_F(DispatchTest, SyncCommandsAnswerInsideTheCallOnTheCallingThread) {
  EXPECT_TRUE(dispatch(nullptr, 1, "now_iso_string", "{}"));
  auto answer = answers.get(1);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->thread, std::this_thread::get_id());
  // The fraction of a second may be missing or have 3, 6 or 9 digits, and the zone is written as
  // +00:00 and not as Z.
  EXPECT_TRUE(std::regex_match(answer->json,
                               std::regex(R"re("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00")re")))
      << answer->json;

  EXPECT_TRUE(dispatch(nullptr, 2, "relay_default_url", R"({"ignored":1})"));
  EXPECT_EQ(answers.get(2)->json, R"("https://relay.kestranelabs.com")");
}

// Every registered command, called with an empty object and no managed state
// (so no body acts on devices or files): a synchronous one is answered inside
// the call on the calling thread, an asynchronous one only later, from a worker.
TEST_F(DispatchTest, EveryRegisteredCommandIsAnsweredInItsMode) {
  // Would start an outside program even without a state.
  const std::set<std::string_view> skipped = {"get_tailscale_status"};
  testing::TempHome home;  // keeps the log commands off the user's files
  // Keeps the row of each asynchronous call by its id, so that a wrong thread can be reported with
  // the command's name later.
  std::map<int, const CommandRow*> async_calls;
  int id = 0;
  for (const auto& row : app::command_table().rows()) {
    if (skipped.count(row.name)) continue;
    ++id;
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(dispatch(nullptr, id, std::string(row.name), "{}"));
    auto answer = answers.get(id);
    if (row.mode == CommandMode::Sync) {
      ASSERT_TRUE(answer) << "not answered inside the call";
      EXPECT_EQ(answer->thread, std::this_thread::get_id());
    } else {
      // The pool has not been started, so an answer at this point would mean that the body ran
      // inside the call.
      EXPECT_FALSE(answer) << "answered before a worker ran";
      async_calls[id] = &row;
    }
  }
  workers.start();
  // The ids run from 1 without gaps and are used once, so the last id is also the number of
  // answers to wait for.
  ASSERT_TRUE(answers.wait_for_count(static_cast<std::size_t>(id)));
  const auto worker_ids = workers.ids();
  for (const auto& [call, row] : async_calls) {
    EXPECT_TRUE(worker_ids.count(answers.get(call)->thread)) << row->name << " not answered from a worker";
  }
  // Done after the answers are in, over synchronous and asynchronous calls alike: a command that
  // replies twice has a count of 2.
  for (const auto& [call, count] : answers.counts()) EXPECT_EQ(count, 1) << call;
}

TEST_F(DispatchTest, CoreCommandsReachTheShell) {
  // The text has a letter outside ASCII and a newline, so it must come through JSON unescaped into
  // the clipboard and escaped again in the next answer.
  EXPECT_TRUE(dispatch(nullptr, 1, "set_pc_clipboard", R"({"text":"héllo\n"})"));
  EXPECT_EQ(answers.get(1)->json, "null");
  EXPECT_EQ(shell->clipboard, "héllo\n");
  EXPECT_TRUE(dispatch(nullptr, 2, "get_pc_clipboard", "{}"));
  EXPECT_EQ(answers.get(2)->json, R"("héllo\n")");
  EXPECT_TRUE(dispatch(nullptr, 3, "reveal_path", "{}"));
  EXPECT_EQ(answers.get(3)->json,
            js("invalid args `path` for command `reveal_path`: command reveal_path missing required key path"));
}

TEST_F(DispatchTest, MakerLinksOpenOnTheUiThreadFromATask) {
  // Posted work now waits until drain() is called, so the opening of a link happens on this thread
  // and not on the worker that asked for it.
  shell->run_posts_inline = false;  // the test thread plays the UI thread
  workers.start();
  auto run_ui_until_answered = [&](int id) {
    // The task may post its work at any moment, so the queue is drained again and again until the
    // answer is there. With 5000 rounds of at least 1 ms the loop gives up after about 5 s or
    // somewhat later.
    for (int i = 0; i < 5000 && !answers.get(id); ++i) {
      shell->drain();
      std::this_thread::sleep_for(1ms);
    }
    return answers.get(id).value_or(Answer{false, "<no answer>", {}});
  };

  EXPECT_TRUE(dispatch(nullptr, 1, "open_kestrane_labs_website", "{}"));
  EXPECT_EQ(run_ui_until_answered(1).json, "null");
  EXPECT_EQ(shell->calls(), std::vector<std::string>{"open_url https://kestranelabs.com"});

  // From here the shell reports an error when it opens a link; the command has to carry that text
  // into its own message.
  shell->open_url_error = "no handler";
  EXPECT_TRUE(dispatch(nullptr, 2, "open_development_support", "{}"));
  Answer failed = run_ui_until_answered(2);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json, js("Could not open the support page: no handler"));
}

TEST_F(DispatchTest, AnEmptyContextMeansTheProgramsRegistryAndRuntime) {
  // With a null registry the dispatch falls back to the one of the whole process, so the shell is
  // put there and not into the fixture's registry.
  managed_state().set_app(shell);
  // Shared with the task, which may still be inside set_value when the test goes on.
  auto answered = std::make_shared<std::promise<std::string>>();
  auto future = answered->get_future();
  EXPECT_TRUE(invoke_dispatch(CommandRequest{"main", "open_kestrane_labs_website", "{}",
                                             ReplyChannel([answered](bool, std::string json) {
                                               answered->set_value(std::move(json));
                                             })},
                              DispatchContext{nullptr, {}, &app::command_table()}));
  // Checked before get(), which would block without limit if no answer came.
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get(), "null");
  // This registry is shared by the process, and later tests must not find this test's shell in it.
  managed_state().clear();
}

TEST_F(DispatchTest, AsyncCommandsAnswerLaterFromAWorker) {
  // No worker runs yet: whatever the call does happens after it returned.
  EXPECT_TRUE(dispatch(&probe_table(), 1, "async_text", R"({"v":"a"})"));
  // A refused argument is no shortcut: the error of an asynchronous command also comes later from
  // a worker, which the checks before and after start() show.
  EXPECT_TRUE(dispatch(&probe_table(), 2, "async_text", R"({})"));
  EXPECT_TRUE(dispatch(&probe_table(), 3, "async_fails", R"({})"));
  EXPECT_TRUE(dispatch(&probe_table(), 4, "async_throws", R"({})"));
  EXPECT_FALSE(answers.get(1));
  EXPECT_FALSE(answers.get(2));

  workers.start();
  ASSERT_TRUE(answers.wait_for_count(4));
  auto workers_ids = workers.ids();
  std::map<int, std::pair<bool, std::string>> expected = {
      {1, {true, R"("a")"}},
      {2, {false, js("invalid args `v` for command `async_text`: command async_text missing required key v")}},
      {3, {false, js("Timed out: slow")}},
      {4, {false, js("Command async_throws failed: boom")}},
  };
  for (const auto& [id, want] : expected) {
    Answer answer = answers.wait(id);
    EXPECT_EQ(answer.ok, want.first) << id;
    EXPECT_EQ(answer.json, want.second) << id;
    EXPECT_TRUE(workers_ids.count(answer.thread)) << id << " not answered from a worker";
  }
}

TEST_F(DispatchTest, AsyncCommandsWaitForTheStartUpWorkAndSyncOnesDoNot) {
  ReadySignal started;
  workers.start();
  // The last member is awaited before an asynchronous body runs. Synchronous commands do not wait
  // for it, so the second call is answered while the first is still held.
  DispatchContext context{&registry, workers.io.get_executor(), &probe_table(), [&] { return started.wait(); }};
  auto call = [&](int id, std::string command) {
    return invoke_dispatch(CommandRequest{"main", std::move(command), R"({"v":"a"})", answers.channel(id)}, context);
  };
  EXPECT_TRUE(call(1, "async_text"));
  EXPECT_TRUE(call(2, "text"));
  EXPECT_TRUE(answers.get(2));  // inside the call
  // The workers are already running, so this pause gives them time to run the held command if the
  // signal were ignored.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(answers.get(1)) << "ran before the start-up work ended";
  started.set();
  EXPECT_EQ(answers.wait(1).json, R"("a")");
  // The signal stays set, so a call made after it goes through without another set().
  EXPECT_TRUE(call(3, "async_text"));  // once ended, nothing waits
  EXPECT_EQ(answers.wait(3).json, R"("a")");
}

TEST_F(DispatchTest, ManyAsyncCallsRunAtOnceAndEachIsAnsweredOnce) {
  constexpr int kCalls = 1000;
  // Every task waits until all have started: calls that ran one after another
  // would never get there, and the wait would end by its time limit instead.
  std::atomic<int> started{0};
  // Tells the two ways out of the loop apart: a task that gave up still answers with the right
  // text, so this counter is what shows that the tasks did not run side by side.
  std::atomic<int> released_by_limit{0};
  auto table = CommandTable({async_command(
      "wait_for_all",
      [&](std::string v) -> asio::awaitable<std::string> {
        ++started;
        // Each task polls its own timer: one timer shared by tasks on several
        // threads would race its own cancel against a wait not yet begun.
        asio::steady_timer tick(co_await asio::this_coro::executor);
        // Shorter than the 60 s that the test waits for the answers, so tasks that get stuck end
        // by themselves and the counter can name the reason.
        const auto limit = std::chrono::steady_clock::now() + 30s;
        while (started < kCalls) {
          if (std::chrono::steady_clock::now() > limit) {
            ++released_by_limit;
            break;
          }
          tick.expires_after(5ms);
          // Suspends the task and frees its thread. The pool has 4 threads for 1000 tasks; with a
          // blocking sleep here, 4 tasks would hold them all and started would stay at 4.
          co_await tick.async_wait(asio::use_awaitable);
        }
        co_return v;
      },
      param::Text{"v"})});
  workers.start();
  for (int i = 0; i < kCalls; ++i) {
    // The number serves as id and as text, so an answer delivered to the wrong call is seen when
    // the two are compared below.
    EXPECT_TRUE(dispatch(&table, i, "wait_for_all", nlohmann::json{{"v", std::to_string(i)}}.dump()));
  }
  ASSERT_TRUE(answers.wait_for_count(kCalls, 60s));
  EXPECT_EQ(released_by_limit, 0);
  auto counts = answers.counts();
  ASSERT_EQ(counts.size(), static_cast<std::size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(counts[i], 1) << i;
    EXPECT_EQ(answers.get(i)->json, js(std::to_string(i))) << i;
  }
}

}  // namespace
}  // namespace velmaro
