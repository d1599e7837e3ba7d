#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/process_output.h"

// First-match lookups and filters over lists of records. Every comparison of
// texts is exact (byte for byte, case-sensitive, untrimmed); the first match in
// list order wins. The lists are taken by value and the selected records moved
// out. The record-specific forms rely only on the member they compare
// (`serial`, `id`, `pid`, `address`), so each subsystem uses them with its own
// record type.

namespace velmaro::inline core {

template <class T, class Pred>
std::optional<T> take_first_where(std::vector<T> list, Pred&& pred) {
  for (auto& item : list) {
    if (pred(std::as_const(item))) return std::move(item);
  }
  return std::nullopt;
}

template <class Device>
std::optional<Device> take_device_by_serial(std::vector<Device> devices, std::string_view serial) {
  return take_first_where(std::move(devices), [&](const Device& d) { return d.serial == serial; });
}

template <class Session>
std::optional<Session> find_session_info_by_id(std::vector<Session> sessions, std::string_view id) {
  return take_first_where(std::move(sessions), [&](const Session& s) { return s.id == id; });
}

// The same lookup as `find_session_info_by_id`, under the name the side
// toolbar's commands use.
template <class Session>
std::optional<Session> find_session_entry_by_id(std::vector<Session> sessions, std::string_view id) {
  return find_session_info_by_id(std::move(sessions), id);
}

template <class Session>
std::optional<Session> find_session_info_by_pid(std::vector<Session> sessions, std::uint32_t pid) {
  return take_first_where(std::move(sessions), [&](const Session& s) { return s.pid == pid; });
}

template <class SavedDevice>
std::optional<SavedDevice> find_saved_device_by_address(std::vector<SavedDevice> saved, std::string_view address) {
  return take_first_where(std::move(saved), [&](const SavedDevice& d) { return d.address == address; });
}

// The ids of the sessions whose serial is one of `serials`, in session order;
// a serial listed twice does not count a session twice.
template <class Session>
std::vector<std::string> session_ids_for_serials(std::vector<Session> sessions,
                                                 const std::vector<std::string>& serials) {
  std::vector<std::string> ids;
  for (auto& s : sessions) {
    if (std::find(serials.begin(), serials.end(), s.serial) != serials.end()) ids.push_back(std::move(s.id));
  }
  return ids;
}

// The endpoints that equal no listed serial, in their order (repeats kept).
// An entry is anything whose first member (`std::get<0>`) is the serial, such
// as a (serial, state) pair.
template <class Entry>
std::vector<std::string> endpoints_not_listed(std::vector<std::string> endpoints, const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (auto& endpoint : endpoints) {
    const bool listed = std::any_of(entries.begin(), entries.end(),
                                    [&](const Entry& e) { return std::get<0>(e) == endpoint; });
    if (!listed) out.push_back(std::move(endpoint));
  }
  return out;
}

// The standard output of each run, in order.
inline std::vector<std::string> stdout_texts(std::vector<CommandOutput> outputs) {
  std::vector<std::string> out;
  out.reserve(outputs.size());
  for (auto& o : outputs) out.push_back(std::move(o.stdout_text));
  return out;
}

}  // namespace velmaro::core
