#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velmaro::inline core {

// RFC 3986 percent-encoding of the UTF-8 bytes, leaving only A-Z a-z 0-9 - . _ ~
// (upper-case hex): "10.0.0.5:5555" -> "10.0.0.5%3A5555".
std::string percent_encode_component(std::string_view text);

// Every character other than ASCII letters, digits and - / : _ becomes one "-".
std::string sanitize_window_label(std::string_view text);

// Removes U+0000..U+001F and U+007F..U+009F.
std::string strip_control_chars(std::string_view text);

// Removes control characters, Unicode white space, U+200B and U+FEFF (for a
// pasted device serial).
std::string strip_space_and_control_chars(std::string_view text);

// The text as one argument of Android's "input text" run through the device's
// shell: blanks as "%s", line breaks as " %s ", and every character the shell
// would act on behind a backslash. Fails on an empty or non-ASCII text.
Result<std::string> escape_input_text(std::string_view text);

// Longest stem, in bytes, that `safe_file_stem` gives: a Linux file name holds
// 255 bytes, and the names built around a stem ("Velmaro-{stem}-{stamp}-{n}.{ext}")
// need the rest.
inline constexpr std::size_t kMaxFileStemBytes = 200;

// A part of a file name: characters a file name cannot or should not hold
// become "_", white space and dots are trimmed from the ends, at most 96
// characters and kMaxFileStemBytes bytes (cut between characters); "device"
// when nothing is left.
std::string safe_file_stem(std::string_view text);

// One word for a device's POSIX shell: the text in single quotes, each single
// quote written as '\''. The one quoting helper for device shell command lines.
std::string quote_device_shell_arg(std::string_view text);

}  // namespace velmaro::core
