#include "engine/net/Http.h"

#include "engine/core/Log.h"
#include "engine/net/Url.h"
#include "engine/net/detail/Address.h"

#include <curl/curl.h>

#include <map>
#include <memory>
#include <vector>

namespace engine::Http {
namespace {

struct Request {
    RequestId id = 0;
    Kind kind = Kind::Text;
    Callback done;
    std::string shownUrl;  // safe to log
    CURL* easy = nullptr;
    std::string body;
    std::size_t cap = 0;
    PictureBounds bounds;
    bool oversized = false;
    bool finished = false;  // response is ready for the next delivery
    Response response;
    char error[CURL_ERROR_SIZE] = {};
};

struct State {
    bool curlReady = false;
    CURLM* multi = nullptr;
    std::map<RequestId, std::unique_ptr<Request>> requests;  // in start order
    RequestId nextId = 1;
    Options options;
    std::string userAgent = "engine/1.0";
};

// Never destroyed: tearing curl down during static destruction races the TLS library's own
// exit handlers. Shutdown() is the orderly way out.
State& S() {
    static State* s = new State;
    return *s;
}

const char* KindName(Kind kind) { return kind == Kind::Image ? "picture" : "text"; }

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<Request*>(user);
    std::size_t bytes = size * count;
    // Abort as soon as the cap is crossed, whatever the server announced.
    if (bytes > r->cap - r->body.size()) {
        r->oversized = true;
        return 0;
    }
    r->body.append(data, bytes);
    return bytes;
}

void Release(Request& r) {
    if (!r.easy) return;
    curl_multi_remove_handle(S().multi, r.easy);
    curl_easy_cleanup(r.easy);
    r.easy = nullptr;
}

void Fail(Request& r, std::string_view why) {
    Log::Warning("http: GET {} ({}): {}", r.shownUrl, KindName(r.kind), why);
    r.response = Response{};
    r.finished = true;
}

bool EnsureCurl() {
    State& s = S();
    if (!s.curlReady) {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
        s.curlReady = true;
    }
    if (!s.multi) s.multi = curl_multi_init();
    return s.multi != nullptr;
}

long Millis(double seconds) { return seconds <= 0.0 ? 1L : static_cast<long>(seconds * 1000.0 + 0.5); }

bool Start(Request& r, const std::string& url) {
    State& s = S();
    if (!EnsureCurl()) return false;
    r.easy = curl_easy_init();
    if (!r.easy) return false;
    CURL* e = r.easy;
    const Options& o = s.options;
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
              curl_easy_setopt(e, CURLOPT_USERAGENT, s.userAgent.c_str()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEDATA, &r) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r.error) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PRIVATE, &r) == CURLE_OK;
    if (!ok || curl_multi_add_handle(s.multi, e) != CURLM_OK) {
        curl_easy_cleanup(e);
        r.easy = nullptr;
        return false;
    }
    return true;
}

void Finish(Request& r, CURLcode rc) {
    long status = 0;
    curl_easy_getinfo(r.easy, CURLINFO_RESPONSE_CODE, &status);
    Release(r);

    std::string why;
    if (r.oversized || rc == CURLE_FILESIZE_EXCEEDED) {
        why = fmt::format("answer larger than {} bytes", r.cap);
    } else if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && (status < 200 || status > 299))) {
        why = fmt::format("HTTP status {}", status);
    } else if (rc == CURLE_UNSUPPORTED_PROTOCOL && status >= 300 && status < 400) {
        // A redirect to a scheme other than http or https.
        why = fmt::format("redirect refused ({})", r.error[0] ? r.error : curl_easy_strerror(rc));
    } else if (rc != CURLE_OK) {
        why = r.error[0] ? r.error : curl_easy_strerror(rc);
    }
    if (!why.empty()) return Fail(r, why);

    Response out;
    if (r.kind == Kind::Text) {
        out.text = std::move(r.body);
    } else {
        std::string reason;
        out.image = DecodeImage(r.body, &reason, r.bounds);
        if (out.image.empty()) return Fail(r, (reason.starts_with("picture of ") ? "" : "not a picture: ") + reason);
    }
    out.ok = true;
    r.body.clear();
    r.body.shrink_to_fit();
    r.response = std::move(out);
    r.finished = true;
}

}  // namespace

RequestId Get(std::string_view url, Kind kind, Callback done, PictureBounds bounds) {
    State& s = S();
    auto owned = std::make_unique<Request>();
    Request& r = *owned;
    r.id = s.nextId++;
    r.kind = kind;
    r.done = std::move(done);
    r.bounds = bounds;
    r.shownUrl = UrlForLog(url);
    r.cap = kind == Kind::Image ? s.options.maxImageBytes : s.options.maxTextBytes;
    s.requests.emplace(r.id, std::move(owned));

    // Refused addresses never reach the network; their empty answer comes with the next Poll.
    std::string why;
    if (!net_detail::IsWebAddress(url, false, &why))
        Fail(r, "refused: " + why);
    else if (!Start(r, std::string(url)))
        Fail(r, "could not start the transfer");
    return r.id;
}

bool Cancel(RequestId id) {
    State& s = S();
    auto it = s.requests.find(id);
    if (it == s.requests.end()) return false;
    Release(*it->second);
    s.requests.erase(it);
    return true;
}

std::size_t Pending() { return S().requests.size(); }

void Poll() {
    State& s = S();
    if (s.requests.empty()) return;
    if (s.multi) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(s.multi, &running);
        if (mc != CURLM_OK) Log::Warning("http: transfer step failed: {}", curl_multi_strerror(mc));
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(s.multi, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            Request* r = nullptr;
            curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &r);
            if (r) Finish(*r, m->data.result);
        }
    }

    // Callbacks may start, cancel or shut down requests, so each one is looked up afresh and
    // taken out of the table before its callback runs.
    std::vector<RequestId> ready;
    for (const auto& [id, r] : s.requests)
        if (r->finished) ready.push_back(id);
    for (RequestId id : ready) {
        auto it = s.requests.find(id);
        if (it == s.requests.end()) continue;
        std::unique_ptr<Request> r = std::move(it->second);
        s.requests.erase(it);
        if (r->done) r->done(r->response);
    }
}

void Shutdown() {
    State& s = S();
    for (auto& [id, r] : s.requests) Release(*r);
    s.requests.clear();
    if (s.multi) {
        curl_multi_cleanup(s.multi);
        s.multi = nullptr;
    }
}

void SetOptions(const Options& options) { S().options = options; }

const Options& GetOptions() { return S().options; }

void SetUserAgent(std::string_view agent) { S().userAgent = std::string(agent); }

}  // namespace engine::Http
