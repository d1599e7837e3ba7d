#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "core/process_output.h"

namespace velmaro::inline core {

// The one error type of the program's own code. Errors are values up to the
// command boundary; what the user reads is `display()`.
class AppError {
 public:
  enum class Kind : std::uint8_t { Message, Io, Json, NotFound, Timeout, CommandFailed, Shell, Clipboard };

  AppError(Kind kind, std::string text, std::error_code source = {})
      : kind_(kind), text_(std::move(text)), source_(source) {}

  static AppError message(std::string text) { return {Kind::Message, std::move(text)}; }
  static AppError io(std::string text, std::error_code source = {}) { return {Kind::Io, std::move(text), source}; }
  static AppError io(std::error_code source) { return {Kind::Io, source.message(), source}; }
  static AppError json(std::string text) { return {Kind::Json, std::move(text)}; }
  static AppError not_found(std::string text) { return {Kind::NotFound, std::move(text)}; }
  static AppError timeout(std::string text) { return {Kind::Timeout, std::move(text)}; }
  static AppError command_failed(std::string text) { return {Kind::CommandFailed, std::move(text)}; }
  static AppError shell(std::string text) { return {Kind::Shell, std::move(text)}; }
  static AppError clipboard(std::string text) { return {Kind::Clipboard, std::move(text)}; }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  // The operating-system error behind an Io case; empty for the other cases.
  std::error_code source() const { return source_; }

  // The text the user reads.
  std::string display() const;
  // Case name and content, for diagnostics only: `NotFound("Preset not found")`.
  std::string debug() const;

  friend bool operator==(const AppError& a, const AppError& b) {
    return a.kind_ == b.kind_ && a.text_ == b.text_;
  }

 private:
  Kind kind_;
  std::string text_;
  std::error_code source_;
};

// A failed run as CommandFailed: "{command}: {trimmed stderr, else trimmed stdout}".
AppError command_output_error(CommandOutput output);

// The rejection value of a failed command: the display text as a JSON string.
std::string app_error_to_invoke_error(AppError error);

}  // namespace velmaro::core
