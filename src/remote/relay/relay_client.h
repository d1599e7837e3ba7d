#pragma once

// The four requests to the relay service, as the commands call them. Each
// builds its own client; errors are AppError messages with the texts the
// interface shows, and the steps are written to the relay log.

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/result.h"
#include "remote/relay/relay_http.h"
#include "remote/relay/relay_model.h"

namespace velmaro::remote::relay {

boost::asio::awaitable<Result<RelayHealth>> relay_health(std::string url, HttpClientOptions options = {});
boost::asio::awaitable<Result<RelayDevice>> relay_pair_device(std::string url, std::string code,
                                                              std::optional<std::string> mode,
                                                              HttpClientOptions options = {});
boost::asio::awaitable<Result<std::vector<RelayDevice>>> relay_list_devices(std::string url,
                                                                            HttpClientOptions options = {});
boost::asio::awaitable<Result<bool>> relay_remove_device(std::string url, std::string id,
                                                         HttpClientOptions options = {});

}  // namespace velmaro::remote::relay
