// Reading JSON that comes from outside the program: data files, settings, input scripts.
// Every refusal is one `FILE: /json/pointer: what is wrong` line.
#pragma once

#include "engine/core/OutsideFile.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Deeper than any file the game ships (about 20 levels), shallow enough that every walk over a
// value (copies, dumps, the loaders themselves) stays far from the end of the stack.
inline constexpr int kMaxJsonDepth = 64;

// Reads what is left of `in` into `out`, at most `maxBytes` of it; false when there was more.
bool ReadAtMost(std::istream& in, std::string& out, size_t maxBytes = kMaxTextFileBytes);

// Parses text read from `file`. Refuses syntax errors, numbers a double cannot hold, nesting
// deeper than kMaxJsonDepth and keys given twice in one object, each with its pointer.
std::optional<nlohmann::json> ParseJson(std::string_view text, const std::string& file,
                                        std::vector<std::string>& errors);
// Reads a file through ReadOutsideFile and parses it; a refusal is `FILE: /: why`.
std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& file, std::vector<std::string>& errors);

}  // namespace engine
