#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/commands/command_call.h"
#include "core/commands/request.h"
#include "core/state/managed_state.h"

namespace velmaro::inline core {

enum class CommandMode { Sync, Async };

// What an entry answers: the success body (JSON text) or the error value (a
// JSON value, normally a string).
struct CommandReply {
  bool ok = false;
  std::string json;
};

// One command: its exact name, how it is answered, and its entry, which
// supplies and reads the parameters, runs the body and writes the reply.
// Built by `sync_command` / `async_command` (command_entry.h).
struct CommandRow {
  std::string_view name;
  CommandMode mode = CommandMode::Sync;
  // The parameters in order, as the command index words them ("state",
  // "serial text", "alias text, optional", "config typed"), for checking the
  // table against the index.
  std::vector<std::string> parameters;
  std::function<CommandReply(CommandCall&)> run_sync;
  std::function<boost::asio::awaitable<CommandReply>(CommandCall&)> run_async;
};

// The commands the dispatcher knows, looked up by exact name (same length,
// same bytes: no case folding, no trimming, no prefix match).
class CommandTable {
 public:
  explicit CommandTable(std::vector<CommandRow> rows);

  const CommandRow* find(std::string_view name) const;
  const std::vector<CommandRow>& rows() const { return rows_; }

 private:
  std::vector<CommandRow> rows_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
};

// The commands to look names up in, where the dispatcher takes managed objects
// from and where asynchronous commands run. An empty registry or executor
// means the program's own: `managed_state()`, the async runtime. Without a
// table no name is known (the program's table is app::command_table()).
struct DispatchContext {
  const ManagedState* registry = nullptr;
  boost::asio::any_io_executor executor;
  const CommandTable* table = nullptr;
  // When set, awaited by each asynchronous command before its body runs: the
  // start-up work their answers stand on (the engine detection).
  std::function<boost::asio::awaitable<void>()> ready;
};

// Called by the shell on the UI thread, once per request. A known name: the
// request belongs to the command's entry and is answered exactly once, inside
// this call for a synchronous command, later from a task on `executor` for an
// asynchronous one; returns true. An unknown name is answered with
// "Command {} not found" and false is returned.
bool invoke_dispatch(CommandRequest request, const DispatchContext& context);

}  // namespace velmaro::core
