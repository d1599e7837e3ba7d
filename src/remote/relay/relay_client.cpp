#include "remote/relay/relay_client.h"

#include <fmt/format.h>

#include "core/text_sanitizers.h"
#include "core/unicode.h"
#include "remote/remote_log.h"

namespace velmaro::remote::relay {

namespace asio = boost::asio;

namespace {

// Requests are built as named locals before they are awaited: g++ 12 destroys a
// braced temporary argument of a coroutine twice.

bool is_success(unsigned status) { return status >= 200 && status <= 299; }

Result<std::shared_ptr<RelayHttpClient>> build_client(HttpClientOptions options) {
  auto client = RelayHttpClient::build(std::move(options));
  if (!client) return AppError::message("Could not build HTTP client: " + client.error().text());
  return client;
}

AppError unreachable(const std::string& base, const HttpOutcome& out) {
  return AppError::message(fmt::format("Relay unreachable at {}: {}", base, *out.unreachable));
}

// Common steps 3 and 4: the body, then the record.
template <class T>
Result<T> read_record(const std::string& url, const HttpOutcome& out) {
  if (out.body_error) {
    write_relay_log(fmt::format("body read failed from {} (HTTP {}): {}", url, out.status, *out.body_error));
    return AppError::message(fmt::format("Could not read response body from {}: {}", url, *out.body_error));
  }
  auto parsed = json::from_text<T>(out.body);
  if (!parsed) {
    write_relay_log(fmt::format("json decode failed from {} (HTTP {}): {}; body={}", url, out.status, parsed.error(),
                                first_chars(out.body, 400)));
    return AppError::message(fmt::format("Invalid JSON from {}: {}", url, parsed.error()));
  }
  return std::move(parsed).value();
}

bool is_six_digits(std::string_view code) {
  if (code.size() != 6) return false;
  for (char c : code) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

asio::awaitable<Result<RelayHealth>> relay_health(std::string url, HttpClientOptions options) {
  auto base = normalize_relay_url(url);
  if (!base) co_return std::move(base).error();
  const std::string target = *base + "/health";
  write_relay_log("health: GET " + target);
  auto client = build_client(std::move(options));
  if (!client) co_return std::move(client).error();
  HttpRequest request{"GET", target, std::nullopt};
  auto out = co_await (*client)->send(std::move(request));
  if (out.unreachable) co_return unreachable(*base, out);
  if (!is_success(out.status)) {
    co_return AppError::message(fmt::format("Relay responded with HTTP {} from {}", out.status, target));
  }
  auto health = read_record<RelayHealth>(target, out);
  if (!health) co_return std::move(health).error();
  write_relay_log(fmt::format("health ok: agentsOnline={}", health->agents_online));
  co_return std::move(health).value();
}

asio::awaitable<Result<RelayDevice>> relay_pair_device(std::string url, std::string code,
                                                       std::optional<std::string> mode, HttpClientOptions options) {
  auto base = normalize_relay_url(url);
  if (!base) co_return std::move(base).error();
  const std::string trimmed(trim_white_space(code));
  if (!is_six_digits(trimmed)) co_return AppError::message("Pairing code must be exactly 6 digits");
  const std::string target = *base + "/devices/pair";
  write_relay_log(fmt::format("pair: POST {} code={} mode={}", target, std::string(char_count(trimmed), '*'),
                              debug_option(mode)));
  auto client = build_client(std::move(options));
  if (!client) co_return std::move(client).error();
  json::Writer body(json::Writer::Style::Compact);
  body.begin_object();
  body.key("code");
  body.string(trimmed);
  body.key("mode");
  if (mode) body.string(*mode);
  else body.null();
  body.end_object();
  HttpRequest request{"POST", target, body.take()};
  auto out = co_await (*client)->send(std::move(request));
  if (out.unreachable) co_return unreachable(*base, out);
  if (!is_success(out.status)) {
    std::string text = out.body_error ? std::string() : std::string(trim_white_space(out.body));
    co_return AppError::message(fmt::format("Pairing failed (HTTP {}): {}", out.status, text));
  }
  auto reply = read_record<PairResponse>(target, out);
  if (!reply) co_return std::move(reply).error();
  write_relay_log(fmt::format("paired device {} ({})", reply->device.id, reply->device.name));
  co_return std::move(reply->device);
}

asio::awaitable<Result<std::vector<RelayDevice>>> relay_list_devices(std::string url, HttpClientOptions options) {
  auto base = normalize_relay_url(url);
  if (!base) co_return std::move(base).error();
  const std::string target = *base + "/devices";
  auto client = build_client(std::move(options));
  if (!client) co_return std::move(client).error();
  HttpRequest request{"GET", target, std::nullopt};
  auto out = co_await (*client)->send(std::move(request));
  if (out.unreachable) co_return unreachable(*base, out);
  if (!is_success(out.status)) {
    co_return AppError::message(fmt::format("Relay responded with HTTP {} from {}", out.status, target));
  }
  if (out.body_error) {
    co_return AppError::message(fmt::format("Could not read response body from {}: {}", target, *out.body_error));
  }
  if (auto object = json::from_text<DevicesResponse>(out.body)) co_return std::move(object.value().devices);
  auto list = json::from_text<std::vector<RelayDevice>>(out.body);
  if (list) co_return std::move(list).value();
  write_relay_log(
      fmt::format("json decode failed from {}: {}; body={}", target, list.error(), first_chars(out.body, 400)));
  co_return AppError::message(fmt::format("Invalid JSON from {}: {}", target, list.error()));
}

asio::awaitable<Result<bool>> relay_remove_device(std::string url, std::string id, HttpClientOptions options) {
  auto base = normalize_relay_url(url);
  if (!base) co_return std::move(base).error();
  write_relay_log(fmt::format("remove: DELETE {}/devices/{}", *base, id));
  auto client = build_client(std::move(options));
  if (!client) co_return std::move(client).error();
  const std::string target = *base + "/devices/" + percent_encode_component(id);
  HttpRequest request{"DELETE", target, std::nullopt};
  auto out = co_await (*client)->send(std::move(request));
  if (out.unreachable) co_return unreachable(*base, out);
  if (!is_success(out.status)) co_return AppError::message(fmt::format("Remove failed (HTTP {})", out.status));
  auto reply = read_record<RemoveResponse>(target, out);
  if (!reply) co_return std::move(reply).error();
  co_return reply->removed;
}

}  // namespace velmaro::remote::relay
