// Transfers through the browser (emscripten's fetch, an XMLHttpRequest underneath), on the web.
//
// The browser runs them while the page waits for the next frame; its callbacks only note the
// outcome, and the answer is made in AdvanceTransfers, inside Poll. What the browser keeps to
// itself: redirects (it follows up to 20, to http and https only), the user agent (it sends its
// own) and cookies (none are sent: withCredentials stays off).
#ifdef __EMSCRIPTEN__

#include "engine/net/detail/HttpTransfer.h"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// emscripten_fetch_close leaves the request running in the browser, and its handlers would later
// write into the freed fetch; so they are taken off and the request is aborted first.
EM_JS(void, engine_http_abort, (unsigned id), {
    var xhr = typeof Fetch != "undefined" && Fetch.xhrs ? Fetch.xhrs[id - 1] : null;
    if (!xhr) return;
    xhr.onload = xhr.onerror = xhr.ontimeout = xhr.onprogress = xhr.onreadystatechange = null;
    xhr.abort();
});

// An address the browser's parser refuses makes XMLHttpRequest.open throw through the game, and
// a runtime without XMLHttpRequest (Node) has no way to fetch at all.
EM_JS(int, engine_http_can_fetch, (const char* url), {
    if (typeof XMLHttpRequest == "undefined") return 0;
    try {
        new URL(UTF8ToString(url));
    } catch (e) {
        return -1;
    }
    return 1;
});

namespace engine::http_detail {

struct Transfer {
    enum class Outcome { Running, Loaded, Failed, Oversized };
    Request* request = nullptr;
    emscripten_fetch_t* fetch = nullptr;
    Outcome outcome = Outcome::Running;
    double startedMs = 0;
    double timeoutMs = 0;
    unsigned short status = 0;
};

namespace {

std::vector<Request*>& Live() {
    static auto* live = new std::vector<Request*>;
    return *live;
}

Transfer* Of(emscripten_fetch_t* f) { return static_cast<Transfer*>(f->userData); }

void Ended(emscripten_fetch_t* f, Transfer::Outcome outcome) {
    Transfer* t = Of(f);
    // A closed transfer has no user data; a late or repeated report changes nothing.
    if (!t || t->outcome != Transfer::Outcome::Running) return;
    t->outcome = outcome;
    t->status = f->status;
}

std::uint64_t Arrived(const emscripten_fetch_t* f) { return f->dataOffset + f->numBytes; }

void OnSuccess(emscripten_fetch_t* f) {
    Transfer* t = Of(f);
    if (!t) return;
    Ended(f, Arrived(f) > t->request->cap ? Transfer::Outcome::Oversized : Transfer::Outcome::Loaded);
}

void OnError(emscripten_fetch_t* f) { Ended(f, Transfer::Outcome::Failed); }

// The browser reports the bytes received so far and the announced length; either one past the
// cap ends the download at once.
void OnProgress(emscripten_fetch_t* f) {
    Transfer* t = Of(f);
    if (!t || t->outcome != Transfer::Outcome::Running) return;
    if (Arrived(f) <= t->request->cap && f->totalBytes <= t->request->cap) return;
    Ended(f, Transfer::Outcome::Oversized);
    engine_http_abort(f->id);
}

void End(Request& r) {
    Transfer& t = *r.transfer;
    std::string why;
    std::string body;
    switch (t.outcome) {
        case Transfer::Outcome::Running: return;
        case Transfer::Outcome::Oversized: why = TooLarge(r.cap); break;
        case Transfer::Outcome::Loaded: body.assign(t.fetch->data, static_cast<std::size_t>(t.fetch->numBytes)); break;
        case Transfer::Outcome::Failed:
            if (t.status >= 100 && t.status <= 599 && (t.status < 200 || t.status > 299))
                why = fmt::format("HTTP status {}", t.status);
            else if (emscripten_get_now() - t.startedMs + 1 >= t.timeoutMs)
                why = fmt::format("timed out after {} ms", t.timeoutMs);
            else
                // The browser tells no more, for its own reasons: offline, refused, or not allowed to
                // this page by the server's cross-origin rules.
                why = "no answer (offline, refused, or not allowed by the server's cross-origin rules)";
            break;
    }
    StopTransfer(r);
    if (!why.empty()) return Fail(r, why);
    Finish(r, std::move(body));
}

double Millis(double seconds) { return seconds <= 0.0 ? 1.0 : std::min(seconds * 1000.0 + 0.5, 4.0e9); }

}  // namespace

bool StartTransfer(Request& r, const std::string& url, const Http::Options& o, const std::string&, std::string& why) {
    if (int usable = engine_http_can_fetch(url.c_str()); usable <= 0) {
        why = usable == 0 ? "this runtime has no way to fetch" : "refused: the browser cannot read the address";
        return false;
    }
    auto* t = new Transfer;
    t->request = &r;
    t->startedMs = emscripten_get_now();
    t->timeoutMs = static_cast<double>(static_cast<std::uint32_t>(Millis(o.totalTimeoutSeconds)));

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    // Into memory only: REPLACE keeps emscripten's IndexedDB cache out of it.
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    attr.timeoutMSecs = static_cast<std::uint32_t>(t->timeoutMs);
    attr.userData = t;
    attr.onsuccess = &OnSuccess;
    attr.onerror = &OnError;
    attr.onprogress = &OnProgress;
    // Set before the fetch starts: a failure to send is reported from inside emscripten_fetch.
    r.transfer = t;
    t->fetch = emscripten_fetch(&attr, url.c_str());
    if (!t->fetch) {
        r.transfer = nullptr;
        delete t;
        return false;
    }
    Live().push_back(&r);
    return true;
}

void StopTransfer(Request& r) {
    Transfer* t = r.transfer;
    if (!t) return;
    r.transfer = nullptr;
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), &r), live.end());
    if (t->fetch) {
        if (t->outcome == Transfer::Outcome::Running) engine_http_abort(t->fetch->id);
        // Closing reports an unfinished fetch as failed, which must reach nothing.
        t->fetch->userData = nullptr;
        emscripten_fetch_close(t->fetch);
    }
    delete t;
}

void AdvanceTransfers() {
    std::vector<Request*> ended;
    for (Request* r : Live())
        if (r->transfer->outcome != Transfer::Outcome::Running) ended.push_back(r);
    for (Request* r : ended) End(*r);
}

void CloseTransfers() {}

}  // namespace engine::http_detail

#endif  // __EMSCRIPTEN__
