#include "core/commands/dispatch.h"

#include <cstdio>
#include <exception>
#include <memory>

#include <fmt/format.h>

#include "core/app_error.h"
#include "core/async_runtime.h"
#include "core/commands/arguments.h"

namespace velmaro::inline core {

namespace {

// An exception must not leave a request unanswered (the page would wait for
// ever) nor reach the event loop: it is answered as an error instead.
CommandReply unexpected_failure(std::string_view command, std::exception_ptr failure) {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  return {false, app_error_to_invoke_error(AppError::message(fmt::format("Command {} failed: {}", command, what)))};
}

void answer(const CommandCall& call, CommandReply reply) {
  if (reply.ok) {
    call.reply().succeed(std::move(reply.json));
  } else {
    call.reply().fail(std::move(reply.json));
  }
}

boost::asio::awaitable<void> run_command_task(const CommandRow* row, std::unique_ptr<CommandCall> call,
                                             std::function<boost::asio::awaitable<void>()> ready) {
  CommandReply reply;
  std::exception_ptr failure;
  try {
    if (ready) co_await ready();
    reply = co_await row->run_async(*call);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reply = unexpected_failure(row->name, failure);
  answer(*call, std::move(reply));
}

}  // namespace

CommandTable::CommandTable(std::vector<CommandRow> rows) : rows_(std::move(rows)) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // A name listed twice is a mistake in the table; the first row wins.
    if (!by_name_.emplace(rows_[i].name, i).second) {
      std::fprintf(stderr, "Command %.*s is listed twice\n", static_cast<int>(rows_[i].name.size()),
                   rows_[i].name.data());
    }
  }
}

const CommandRow* CommandTable::find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &rows_[it->second];
}

bool invoke_dispatch(CommandRequest request, const DispatchContext& context) {
  const CommandRow* row = context.table ? context.table->find(request.command) : nullptr;
  if (!row) {
    request.reply.fail(commands::command_not_found_error(request.command));
    return false;
  }

  const ManagedState& registry = context.registry ? *context.registry : managed_state();
  auto call = std::make_unique<CommandCall>(std::move(request), registry);
  if (row->mode == CommandMode::Sync) {
    CommandReply reply;
    try {
      reply = row->run_sync(*call);
    } catch (...) {
      reply = unexpected_failure(row->name, std::current_exception());
    }
    answer(*call, std::move(reply));
    return true;
  }

  // Nothing keeps the task: it answers and releases the request itself.
  spawn_detached(context.executor ? context.executor : boost::asio::any_io_executor(async_runtime().executor()),
                 run_command_task(row, std::move(call), context.ready));
  return true;
}

}  // namespace velmaro::core
