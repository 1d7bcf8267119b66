// Transfers through libcurl's multi interface, on every platform but the web.
#ifndef __EMSCRIPTEN__

#include "engine/core/Log.h"
#include "engine/net/detail/HttpTransfer.h"

#include <curl/curl.h>

namespace engine::http_detail {

// Request holds this by raw pointer: StartTransfer allocates it, and StopTransfer deletes it
// together with its easy handle. It must stay at one address meanwhile, because curl keeps a
// pointer to the error buffer and writes into it.
struct Transfer {
    CURL* easy = nullptr;
    std::string body;
    bool oversized = false;
    char error[CURL_ERROR_SIZE] = {};
};

namespace {

// The two fields have different lifetimes: ready stays set once global initialisation has
// succeeded, while multi goes away in CloseTransfers and is made again by EnsureCurl for the next
// request.
struct Curl {
    bool ready = false;
    CURLM* multi = nullptr;
};

// Never destroyed, like the request table: see there.
Curl& C() {
    static Curl* c = new Curl;
    return *c;
}

// Called by curl with each unpacked piece of the body. Returning fewer bytes than were offered
// makes curl abort the transfer. The body never grows past the cap, so the subtraction cannot
// wrap: with a cap of 10 and 8 bytes held, a piece of 2 is kept and a piece of 3 ends the
// transfer.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<Request*>(user);
    Transfer& t = *r->transfer;
    std::size_t bytes = size * count;
    // Abort as soon as the cap is crossed, whatever the server announced.
    if (bytes > r->cap - t.body.size()) {
        // Curl reports this abort as a plain write error, so the flag is what lets End name the
        // real reason.
        t.oversized = true;
        return 0;
    }
    t.body.append(data, bytes);
    return bytes;
}

bool EnsureCurl() {
    Curl& c = C();
    if (!c.ready) {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
        c.ready = true;
    }
    if (!c.multi) c.multi = curl_multi_init();
    return c.multi != nullptr;
}

// Zero and negative limits become 1 ms, because curl takes 0 as a request for its own default or
// for no limit. Otherwise rounds to the nearest millisecond: 0.25 s gives 250.5, cut to 250.
long Millis(double seconds) { return seconds <= 0.0 ? 1L : static_cast<long>(seconds * 1000.0 + 0.5); }

// Turns curl's result into Finish or Fail, which mark the request finished so that Poll can
// deliver it.
void End(Request& r, CURLcode rc) {
    Transfer& t = *r.transfer;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);

    std::string why;
    // Tested before the general error branch, which would otherwise report curl's write error for
    // a body cut off by OnBody.
    if (t.oversized || rc == CURLE_FILESIZE_EXCEEDED) {
        why = TooLarge(r.cap);
    } else if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && (status < 200 || status > 299))) {
        why = fmt::format("HTTP status {}", status);
    } else if (rc == CURLE_UNSUPPORTED_PROTOCOL && status >= 300 && status < 400) {
        // A redirect to a scheme other than http or https.
        why = fmt::format("redirect refused ({})", t.error[0] ? t.error : curl_easy_strerror(rc));
    } else if (rc != CURLE_OK) {
        why = t.error[0] ? t.error : curl_easy_strerror(rc);
    }
    // The body is moved out, and the reason already copied into a string, before StopTransfer
    // deletes the Transfer that holds both the body and the error buffer.
    std::string body = std::move(t.body);
    StopTransfer(r);
    if (!why.empty()) return Fail(r, why);
    Finish(r, std::move(body));
}

}  // namespace

// Only queues the request; AdvanceTransfers moves the data. Curl keeps the address of r, so r must
// not move or die before StopTransfer. On failure r.transfer is null and Get supplies the reason.
bool StartTransfer(Request& r, const std::string& url, const Http::Options& o, const std::string& userAgent,
                   std::string&) {
    if (!EnsureCurl()) return false;
    CURL* e = curl_easy_init();
    if (!e) return false;
    r.transfer = new Transfer;
    r.transfer->easy = e;
    bool ok = curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(o.maxRedirects)) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Millis(o.connectTimeoutSeconds)) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, Millis(o.totalTimeoutSeconds)) == CURLE_OK &&
              // Signals would interrupt the game; time-outs work without them.
              curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
              // Refuses up front when Content-Length already says too much.
              curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.cap)) == CURLE_OK &&
              // Compressed answers are capped after unpacking, in OnBody.
              curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEDATA, &r) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r.transfer->error) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PRIVATE, &r) == CURLE_OK;
    // The handle is not in the multi here, so it is freed directly, without the removal
    // StopTransfer does.
    if (!ok || curl_multi_add_handle(C().multi, e) != CURLM_OK) {
        curl_easy_cleanup(e);
        delete r.transfer;
        r.transfer = nullptr;
        return false;
    }
    return true;
}

// Does nothing on a second call, as the pointer is cleared. The handle must leave the multi before
// it is cleaned up.
void StopTransfer(Request& r) {
    if (!r.transfer) return;
    curl_multi_remove_handle(C().multi, r.transfer->easy);
    curl_easy_cleanup(r.transfer->easy);
    delete r.transfer;
    r.transfer = nullptr;
}

void AdvanceTransfers() {
    Curl& c = C();
    if (!c.multi) return;
    int running = 0;
    CURLMcode mc = curl_multi_perform(c.multi, &running);
    if (mc != CURLM_OK) Log::Warning("http: transfer step failed: {}", curl_multi_strerror(mc));
    int left = 0;
    // End removes the handle, which invalidates the message m points to; the result is therefore
    // passed by value and m is not touched afterwards.
    while (CURLMsg* m = curl_multi_info_read(c.multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        Request* r = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &r);
        if (r) End(*r, m->data.result);
    }
}

// Shutdown stops every request first, so no easy handle is still attached when the multi is freed.
void CloseTransfers() {
    Curl& c = C();
    if (c.multi) {
        curl_multi_cleanup(c.multi);
        c.multi = nullptr;
    }
}

}  // namespace engine::http_detail

#endif  // __EMSCRIPTEN__
