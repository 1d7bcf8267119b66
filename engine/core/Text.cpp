/*
 * Checks text byte by byte and makes it fit to store or log. SequenceAt does the judging:
 * ValidUtf8 swaps the bytes it rejects for U+FFFD, while Escaped, shared by Printable and
 * LogLineText, writes them as \xNN. Each loop moves on by at least one byte or returns, so it ends
 * on any input.
 */
#include "engine/core/Text.h"

#include <fmt/format.h>

namespace engine {
namespace {

// The length of the well-formed sequence that starts at `at`, or 0 when none does.
size_t SequenceAt(std::string_view s, size_t at) {
    const auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x80) return 1;
    size_t len = 0;
    // Narrowed below where the first byte alone is not enough: ED A0 80 would be the surrogate
    // U+D800, and F4 90 80 80 would be U+110000.
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (at + len > s.size()) return 0;
    const auto c1 = static_cast<unsigned char>(s[at + 1]);
    if (c1 < lo || c1 > hi) return 0;
    for (size_t k = 2; k < len; ++k)
        if ((static_cast<unsigned char>(s[at + k]) & 0xC0) != 0x80) return 0;
    return len;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t len = SequenceAt(text, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string ValidUtf8(std::string_view text) {
    if (IsValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) {
        const size_t len = SequenceAt(text, i);
        // Steps one byte at a time, so a cut-off E2 82 gives two replacements.
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

namespace {

std::string Escaped(std::string_view text, size_t maxBytes, bool forLogLine) {
    std::string out;
    size_t i = 0;
    // The limit is tested on the output before each whole piece, so no sequence or escape is split
    // and the text may run up to three bytes over. "hello" with a limit of 3 gives "hel... (5
    // bytes in all)".
    while (i < text.size() && out.size() < maxBytes) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t len = SequenceAt(text, i);
        // Doubled so that a literal "\x0a" in the text can be told from an escaped line feed.
        if (c == '\\' && !forLogLine) {
            out += "\\\\";
            ++i;
        } else if (forLogLine && (c == '\n' || c == '\r')) {
            out += ' ';
            ++i;
        } else if (len == 0 || (len == 1 && (c < 0x20 || c == 0x7F))) {
            out += fmt::format("\\x{:02x}", c);
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    if (i < text.size()) out += fmt::format("... ({} bytes in all)", text.size());
    return out;
}

}  // namespace

std::string Printable(std::string_view text, size_t maxBytes) { return Escaped(text, maxBytes, false); }

std::string LogLineText(std::string_view text, size_t maxBytes) { return Escaped(text, maxBytes, true); }

}  // namespace engine
