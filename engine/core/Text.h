// Text that comes from outside the program (downloads, stored keys, file names, data), made safe
// to keep in fields, to write as JSON and to print in a log line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Enough of one outside value for a reader of the log to know it; the rest is cut.
inline constexpr size_t kMaxPrintedBytes = 200;
// The longest address taken from outside: browsers, stores and the opener's argument list take
// no longer ones, so a longer one is refused where it is read.
inline constexpr size_t kMaxAddressBytes = 2048;
// The longest log line; what is past it is cut.
inline constexpr size_t kMaxLogLineBytes = 1024;

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsValidUtf8(std::string_view text);
// The text with each byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);
// For a log line: well-formed UTF-8 stays; control characters, backslashes and other bytes become
// \\ and \xNN; past maxBytes the rest is cut and the whole length noted.
std::string Printable(std::string_view text, size_t maxBytes = kMaxPrintedBytes);
// For the log writer: one line of text whatever it is given. Line breaks become spaces, other
// control characters and bytes that are not UTF-8 become \xNN (backslashes stay, as callers
// escape what they quote), and past maxBytes the rest is cut and the whole length noted.
std::string LogLineText(std::string_view text, size_t maxBytes = kMaxLogLineBytes);

}  // namespace engine
