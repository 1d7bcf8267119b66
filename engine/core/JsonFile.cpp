#include "engine/core/JsonFile.h"

#include "engine/core/Text.h"

#include <set>
#include <sstream>

namespace engine {
namespace {

using Json = nlohmann::json;

void LineAndColumn(std::string_view text, size_t byte, size_t& line, size_t& col) {
    line = 1;
    col = 1;
    for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
}

// Thrown from the parser's callback to stop at the first level too deep.
struct TooDeep {
    std::string pointer;
};

// Where the parser is, as a JSON pointer, and which keys each open object has had.
class Position {
public:
    // Must run once for each value, before Open when that value is a container, because it moves
    // the index of the array around it. Indexes start at -1, so the first element becomes 0.
    void Enter() {
        if (!stack_.empty() && stack_.back().array) ++stack_.back().index;
    }
    void Open(bool array) { stack_.push_back({array}); }
    void Close() {
        if (!stack_.empty()) stack_.pop_back();
    }
    // False when the object already had this key.
    bool Key(const std::string& key) {
        Frame& f = stack_.back();
        f.key = key;
        return f.keys.insert(key).second;
    }
    size_t depth() const { return stack_.size(); }
    // The pointer of the value being read; `pending` counts a value not yet entered in an array.
    std::string Pointer(bool pending = false) const {
        std::string p;
        for (size_t i = 0; i < stack_.size(); ++i) {
            const Frame& f = stack_[i];
            // A number that is out of range fails before its callback, so Enter has not counted
            // it. In {"a":[1,2e999]} the index is still 0, and `pending` makes the pointer /a/1.
            long index = f.index + (pending && i + 1 == stack_.size() ? 1 : 0);
            p += "/" + (f.array ? std::to_string(index) : f.key);
        }
        return p.empty() ? "/" : p;
    }

private:
    struct Frame {
        bool array;
        long index = -1;
        std::string key;
        std::set<std::string> keys;
    };
    std::vector<Frame> stack_;
};

}  // namespace

std::optional<Json> ParseJson(std::string_view text, const std::string& file, std::vector<std::string>& errors) {
    const size_t before = errors.size();
    auto error = [&](const std::string& pointer, const std::string& message) {
        errors.push_back(file + ": " + pointer + ": " + message);
    };
    Position at;
    Json out;
    try {
        out = Json::parse(text, [&](int, Json::parse_event_t event, Json& parsed) {
            switch (event) {
                case Json::parse_event_t::object_start:
                case Json::parse_event_t::array_start:
                    at.Enter();
                    if (at.depth() >= size_t(kMaxJsonDepth)) throw TooDeep{at.Pointer()};
                    at.Open(event == Json::parse_event_t::array_start);
                    break;
                case Json::parse_event_t::object_end:
                case Json::parse_event_t::array_end: at.Close(); break;
                case Json::parse_event_t::key:
                    if (!at.Key(parsed.get<std::string>())) error(at.Pointer(), "key given twice");
                    break;
                case Json::parse_event_t::value: at.Enter(); break;
            }
            return true;
        });
    } catch (const TooDeep& e) {
        error(e.pointer, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        return std::nullopt;
    } catch (const Json::parse_error& e) {
        size_t line, col;
        LineAndColumn(text, e.byte, line, col);
        std::string what = e.what();
        // After the parser's own prefix; the rest may quote a ": " of the file.
        if (auto cut = what.find(": "); cut != std::string::npos) what = what.substr(cut + 2);
        // The parser quotes what it last read, which may be any bytes of the file.
        error("/", "syntax error at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " +
                       Printable(what));
        return std::nullopt;
    } catch (const Json::out_of_range&) {
        // The only range error of parsing: a number beyond what a double holds.
        error(at.Pointer(true), "number out of range");
        return std::nullopt;
    } catch (const Json::exception& e) {
        error("/", std::string("not readable as JSON: ") + e.what());
        return std::nullopt;
    }
    if (errors.size() != before) return std::nullopt;
    return out;
}

std::optional<Json> ReadJsonFile(const std::filesystem::path& file, std::vector<std::string>& errors) {
    std::string text, why;
    if (ReadOutsideFile(file, text, why) != FileRead::Ok) {
        errors.push_back(file.string() + ": /: " + why);
        return std::nullopt;
    }
    return ParseJson(text, file.string(), errors);
}

bool ReadAtMost(std::istream& in, std::string& out, size_t maxBytes) {
    out.clear();
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        // The last read usually comes up short and puts the stream in a failed state, yet its
        // bytes still count. They are appended before the loop condition ends the loop.
        const auto got = size_t(in.gcount());
        if (got == 0) break;
        // Tested before appending, so `out` never grows past the limit. A stream of exactly
        // maxBytes is accepted.
        if (out.size() + got > maxBytes) {
            out.clear();
            return false;
        }
        out.append(chunk, got);
    }
    return true;
}

}  // namespace engine
