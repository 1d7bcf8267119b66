#include "engine/core/Log.h"

#include "engine/core/Text.h"

#include <cstdio>

namespace engine {
namespace {
LogCapture* g_capture = nullptr;
bool g_quiet = false;

const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Warning: return "warning: ";
        case LogLevel::Error: return "error: ";
        default: return "";
    }
}
}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    // One message is one readable line, whatever the caller passed: a download or a file name
    // quoted whole must not flood the terminal or write bytes that are not text.
    const std::string line = LogLineText(text);
    for (LogCapture* c = g_capture; c; c = c->outer_) c->lines_.push_back({level, line});
    if (!g_quiet) {
        std::fprintf(stderr, "%s%s\n", Prefix(level), line.c_str());
        std::fflush(stderr);
    }
}

void Log::SetQuiet(bool quiet) { g_quiet = quiet; }

LogCapture::LogCapture() : outer_(g_capture) { g_capture = this; }

LogCapture::~LogCapture() {
    // Captures are scoped, so the innermost one is always the one going away.
    g_capture = outer_;
}

std::vector<std::string> LogCapture::Texts(LogLevel atLeast) const {
    std::vector<std::string> out;
    // Relies on LogLevel being declared in rising order of severity.
    for (const auto& l : lines_)
        if (static_cast<int>(l.level) >= static_cast<int>(atLeast)) out.push_back(l.text);
    return out;
}

// Counts lines, not occurrences: a line holding the fragment twice adds one.
int LogCapture::Count(std::string_view fragment) const {
    int n = 0;
    for (const auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace engine
