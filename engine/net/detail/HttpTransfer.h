// What the request table shares with the transfer machinery of each platform (curl on the
// desktop, the browser's fetch on the web); not part of the module's interface.
#pragma once

#include "engine/net/Http.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::http_detail {

// The platform's side of one request, defined by the one transfer file that is built.
struct Transfer;

struct Request {
    Http::RequestId id = 0;
    Http::Kind kind = Http::Kind::Text;
    Http::Callback done;
    std::string shownUrl;  // safe to log
    std::size_t cap = 0;
    PictureBounds bounds;   // a picture beyond these is refused from its header
    bool finished = false;  // response is ready for the next delivery
    Http::Response response;
    Transfer* transfer = nullptr;  // while the transfer runs; freed by StopTransfer
};

// --- given by the platform ---
// Starts the GET of an address that passed the address check; false when it cannot start, with
// the reason in why when there is more to say than that.
bool StartTransfer(Request& r, const std::string& url, const Http::Options& options, const std::string& userAgent,
                   std::string& why);
// Ends the transfer, if any, without an answer.
void StopTransfer(Request& r);
// Moves the transfers on without blocking; ends each finished one with Finish or Fail.
void AdvanceTransfers();
// Frees the machinery; every transfer has been stopped.
void CloseTransfers();

// --- given by the request table ---
// The empty answer, with one log line saying why.
void Fail(Request& r, std::string_view why);
// The whole body arrived with a 2xx status: the answer, or a failure for a body that is no picture.
void Finish(Request& r, std::string body);
// Why a body over the cap was dropped.
std::string TooLarge(std::size_t cap);

}  // namespace engine::http_detail
