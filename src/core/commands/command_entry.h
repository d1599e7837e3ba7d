#pragma once

// How a command's row is written: its name, its mode, its body and its
// parameters in the order they are supplied and read.
//
//   sync_command("reveal_path", reveal_path_body, param::App{}, param::Text{"path"})
//   async_command("rename_device", rename_device, param::State{}, param::Text{"serial"},
//                 param::OptionalText{"alias"})
//
// The body receives the parameters' values in that order, by value:
// AppHandle for App, CallingWindow for Window, std::string for Text,
// std::optional<...> for the optional kinds, and so on (the app adds State,
// app/commands/command_rows.h). It returns its value (or Result<value>, or nothing); an asynchronous
// body may also be a coroutine returning boost::asio::awaitable<...>. The
// value is answered through `to_reply_json` (replies.h), an AppError through
// its display text.
//
// The first parameter that cannot be supplied or read answers the error and
// stops: later parameters are not looked at and the body does not run.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/commands/arguments.h"
#include "core/commands/command_call.h"
#include "core/commands/dispatch.h"
#include "core/commands/replies.h"
#include "core/result.h"

namespace velmaro::inline core {

// The window whose page sent the request.
struct CallingWindow {
  std::string label;
};

namespace param {

namespace detail {

// A required JSON argument: a missing member fails; null goes to the reader.
template <class Reader>
auto read_required(CommandCall& call, std::string_view key, Reader reader)
    -> std::invoke_result_t<Reader, const nlohmann::json&> {
  if (const std::string* unreadable = call.payload_error()) {
    return AppError::message(commands::invalid_args_text(key, call.command(), *unreadable));
  }
  const nlohmann::json* member = call.member(key);
  if (!member) {
    return AppError::message(
        commands::invalid_args_text(key, call.command(), commands::missing_key_reason(call.command(), key)));
  }
  auto value = reader(*member);
  if (!value) return AppError::message(commands::invalid_args_text(key, call.command(), value.error().text()));
  return value;
}

// How the command index names the kind of a JSON argument; the program's own
// records and enumerations are "typed".
template <class T>
std::string kind_name() {
  if constexpr (std::is_same_v<T, std::string>) return "text";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "whole number";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "port";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "32-bit integer";
  else if constexpr (std::is_same_v<T, bool>) return "true or false";
  else if constexpr (std::is_same_v<T, std::vector<std::string>>) return "list of texts";
  else if constexpr (std::is_same_v<T, nlohmann::json>) return "any JSON value";
  else return "typed";
}

template <class T>
struct ResultValue;
template <class T>
struct ResultValue<Result<T>> {
  using type = T;
};

// An optional JSON argument: a missing member or null is absent.
template <class Reader>
auto read_optional(CommandCall& call, std::string_view key, Reader reader)
    -> Result<std::optional<typename ResultValue<std::invoke_result_t<Reader, const nlohmann::json&>>::type>> {
  using T = typename ResultValue<std::invoke_result_t<Reader, const nlohmann::json&>>::type;
  if (const std::string* unreadable = call.payload_error()) {
    return AppError::message(commands::invalid_args_text(key, call.command(), *unreadable));
  }
  const nlohmann::json* member = call.member(key);
  if (!member || member->is_null()) return std::optional<T>();
  auto value = reader(*member);
  if (!value) return AppError::message(commands::invalid_args_text(key, call.command(), value.error().text()));
  return std::optional<T>(std::move(value).value());
}

}  // namespace detail

// `manager`: a managed object of type T (the Tailscale bridge manager or the
// relay stream manager).
template <class T>
struct Manager {
  using value_type = std::shared_ptr<T>;
  std::string describe() const { return "manager"; }
  Result<value_type> supply(CommandCall& call) const {
    auto found = call.registry().template find<T>();
    if (!found) return AppError::message(commands::state_not_managed_text("manager", call.command()));
    return found;
  }
};

// `app`: the application handle.
struct App {
  using value_type = AppHandle;
  std::string describe() const { return "app"; }
  Result<value_type> supply(CommandCall& call) const;
};

// `window`: the calling window.
struct Window {
  using value_type = CallingWindow;
  std::string describe() const { return "window"; }
  Result<value_type> supply(CommandCall& call) const;
};

// A required JSON argument of type T, read by the JSON layer (so also any
// record or enumeration with a description, e.g. Required<AppConfig>{"config"}).
// A missing member fails; null goes to the reader, which refuses it unless T
// takes null.
template <class T>
struct Required {
  std::string_view key;
  using value_type = T;
  std::string describe() const { return std::string(key) + " " + detail::kind_name<T>(); }
  Result<value_type> supply(CommandCall& call) const {
    return detail::read_required(call, key, commands::argument_from_value<T>);
  }
};

// An optional JSON argument: null or a missing member is absent.
template <class T>
struct Optional {
  std::string_view key;
  using value_type = std::optional<T>;
  std::string describe() const { return std::string(key) + " " + detail::kind_name<T>() + ", optional"; }
  Result<value_type> supply(CommandCall& call) const {
    return detail::read_optional(call, key, commands::argument_from_value<T>);
  }
};

// The plain kinds of the command index.
using Text = Required<std::string>;
using OptionalText = Optional<std::string>;
using OptionalWholeNumber = Optional<std::uint64_t>;
using Port = Required<std::uint16_t>;
using OptionalPort = Optional<std::uint16_t>;
using Int32 = Required<std::int32_t>;
using Boolean = Required<bool>;
using TextList = Required<std::vector<std::string>>;
// Any JSON value, null included; only a missing member fails.
using AnyValue = Required<nlohmann::json>;

}  // namespace param

namespace commands::detail {

template <class T>
struct IsAwaitable : std::false_type {};
template <class T, class E>
struct IsAwaitable<boost::asio::awaitable<T, E>> : std::true_type {};

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

template <class T>
CommandReply success_reply(const T& value) {
  return {true, to_reply_json(value)};
}

inline CommandReply error_reply(AppError error) { return {false, app_error_to_invoke_error(std::move(error))}; }

// The body's outcome (value, Result<value> or Result<void>) as the reply.
template <class R>
CommandReply reply_from(R&& outcome) {
  using Outcome = std::remove_cvref_t<R>;
  if constexpr (IsResult<Outcome>::value) {
    if (!outcome) return error_reply(std::move(outcome).error());
    if constexpr (std::is_same_v<Outcome, Result<void>>) {
      return success_reply(Unit{});
    } else {
      return success_reply(outcome.value());
    }
  } else {
    return success_reply(outcome);
  }
}

// Supplies the parameters in order; the first failure ends the supply.
template <std::size_t I, class Params, class Slots>
std::optional<AppError> supply_from(CommandCall& call, const Params& params, Slots& slots) {
  if constexpr (I == std::tuple_size_v<Params>) {
    return std::nullopt;
  } else {
    auto value = std::get<I>(params).supply(call);
    if (!value) return std::move(value).error();
    std::get<I>(slots).emplace(std::move(value).value());
    return supply_from<I + 1>(call, params, slots);
  }
}

template <class... Params>
using Values = std::tuple<typename Params::value_type...>;

template <class... Params>
Result<Values<Params...>> supply_all(CommandCall& call, const std::tuple<Params...>& params) {
  std::tuple<std::optional<typename Params::value_type>...> slots;
  if (auto failure = supply_from<0>(call, params, slots)) return std::move(*failure);
  return std::apply(
      [](auto&... slot) { return Values<Params...>(std::move(*slot)...); }, slots);
}

template <class Body, class... Params>
CommandReply run_sync_entry(const Body& body, const std::tuple<Params...>& params, CommandCall& call) {
  auto values = supply_all(call, params);
  if (!values) return error_reply(std::move(values).error());
  using R = decltype(std::apply(body, std::move(*values)));
  static_assert(!IsAwaitable<std::remove_cvref_t<R>>::value, "a synchronous body cannot be a coroutine");
  if constexpr (std::is_void_v<R>) {
    std::apply(body, std::move(*values));
    return success_reply(Unit{});
  } else {
    return reply_from(std::apply(body, std::move(*values)));
  }
}

// Takes its arguments by value: they live in the task's frame while it waits.
template <class Body, class... Params>
boost::asio::awaitable<CommandReply> run_async_entry(Body body, std::tuple<Params...> params, CommandCall& call) {
  auto values = supply_all(call, params);
  if (!values) co_return error_reply(std::move(values).error());
  using R = std::remove_cvref_t<decltype(std::apply(body, std::move(*values)))>;
  if constexpr (IsAwaitable<R>::value) {
    using V = typename R::value_type;
    if constexpr (std::is_void_v<V>) {
      co_await std::apply(body, std::move(*values));
      co_return success_reply(Unit{});
    } else {
      co_return reply_from(co_await std::apply(body, std::move(*values)));
    }
  } else if constexpr (std::is_void_v<R>) {
    std::apply(body, std::move(*values));
    co_return success_reply(Unit{});
  } else {
    co_return reply_from(std::apply(body, std::move(*values)));
  }
}

}  // namespace commands::detail

// A command answered inside the dispatch call, on the UI thread.
template <class Body, class... Params>
CommandRow sync_command(std::string_view name, Body body, Params... params) {
  CommandRow row;
  row.name = name;
  row.mode = CommandMode::Sync;
  row.parameters = {params.describe()...};
  row.run_sync = [body, params = std::make_tuple(params...)](CommandCall& call) {
    return commands::detail::run_sync_entry(body, params, call);
  };
  return row;
}

// A command answered by a task of its own on the async runtime.
template <class Body, class... Params>
CommandRow async_command(std::string_view name, Body body, Params... params) {
  CommandRow row;
  row.name = name;
  row.mode = CommandMode::Async;
  row.parameters = {params.describe()...};
  row.run_async = [body, params = std::make_tuple(params...)](CommandCall& call) {
    return commands::detail::run_async_entry(body, params, call);
  };
  return row;
}

}  // namespace velmaro::core
