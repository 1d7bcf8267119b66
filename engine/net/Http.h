// HTTP GET of small documents and pictures, advanced once a frame on the main thread.
//
// Only http and https, redirects only to those, time-outs and size caps. Whatever goes wrong,
// the callback gets an empty response and one log line says why. Callbacks run only inside
// Poll(), on the thread that calls it, never inside Get().
#pragma once

#include "engine/net/Picture.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine::Http {

enum class Kind { Text, Image };

struct Response {
    bool ok = false;        // the whole body arrived with a 2xx status (and, for pictures, decoded)
    std::string text;       // Text: the body; empty unless ok
    engine::Picture image;  // Image: the picture; empty unless ok
};

using Callback = std::function<void(const Response&)>;
using RequestId = std::uint64_t;  // never 0, never reused

struct Options {
    double connectTimeoutSeconds = 5.0;
    double totalTimeoutSeconds = 15.0;
    std::size_t maxTextBytes = 256 * 1024;
    std::size_t maxImageBytes = 4 * 1024 * 1024;
    int maxRedirects = 5;
};

// --- requests ---
// Starts a GET; done gets the response from a later Poll() (also when the address is refused).
// A picture beyond `bounds` is refused from its header, before it is decoded.
RequestId Get(std::string_view url, Kind kind, Callback done, PictureBounds bounds = {});
// Drops a request; its callback is never called. False when it is unknown or already delivered.
bool Cancel(RequestId id);
// Requests not yet delivered.
std::size_t Pending();

// --- main loop ---
// Advances transfers without blocking and calls the callbacks of the finished ones.
void Poll();
// Drops every request without calling back and frees the transfer machinery.
void Shutdown();

// --- settings ---
// Limits for requests started from now on.
void SetOptions(const Options& options);
const Options& GetOptions();
// What requests started from now on call themselves (a browser sends its own name instead).
void SetUserAgent(std::string_view agent);

}  // namespace engine::Http
