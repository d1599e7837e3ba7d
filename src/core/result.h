#pragma once

#include <cassert>
#include <utility>
#include <variant>

#include "core/app_error.h"

namespace velmaro::inline core {

// A value or an AppError. Small on purpose: no exceptions, no implicit
// conversions beyond constructing from either side.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(AppError error) : v_(std::in_place_index<1>, std::move(error)) {}
  // Only for Asio: co_spawn (and with it `a || b`, `a && b`) default-constructs
  // the result it passes along with an exception. Never a value to return.
  Result() : v_(std::in_place_index<1>, AppError::message("no result")) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const AppError& error() const& { assert(!ok()); return std::get<1>(v_); }
  AppError&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, AppError> v_;
};

struct Unit {
  friend bool operator==(Unit, Unit) { return true; }
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(AppError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const AppError& error() const& { assert(!ok()); return std::get<1>(v_); }
  AppError&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<Unit, AppError> v_;
};

inline Result<void> ok_result() { return {}; }

}  // namespace velmaro::core
