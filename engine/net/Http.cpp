#include "engine/net/Http.h"

#include "engine/core/Log.h"
#include "engine/net/Url.h"
#include "engine/net/detail/Address.h"
#include "engine/net/detail/HttpTransfer.h"

#include <map>
#include <memory>
#include <vector>

namespace engine::http_detail {
namespace {

struct State {
    std::map<Http::RequestId, std::unique_ptr<Request>> requests;  // in start order
    Http::RequestId nextId = 1;
    Http::Options options;
    std::string userAgent = "engine/1.0";
};

// Never destroyed: requests may still hold transfers at exit, and tearing curl down during static
// destruction races the TLS library's own exit handlers. Shutdown() is the orderly way out.
State& S() {
    static State* s = new State;
    return *s;
}

const char* KindName(Http::Kind kind) { return kind == Http::Kind::Image ? "picture" : "text"; }

}  // namespace

void Fail(Request& r, std::string_view why) {
    Log::Warning("http: GET {} ({}): {}", r.shownUrl, KindName(r.kind), why);
    r.response = Http::Response{};
    r.finished = true;
}

void Finish(Request& r, std::string body) {
    Http::Response out;
    if (r.kind == Http::Kind::Text) {
        out.text = std::move(body);
    } else {
        std::string reason;
        out.image = DecodeImage(body, &reason, r.bounds);
        if (out.image.empty()) return Fail(r, (reason.starts_with("picture of ") ? "" : "not a picture: ") + reason);
    }
    out.ok = true;
    r.response = std::move(out);
    r.finished = true;
}

std::string TooLarge(std::size_t cap) { return fmt::format("answer larger than {} bytes", cap); }

}  // namespace engine::http_detail

namespace engine::Http {
using http_detail::Request;
using http_detail::S;

RequestId Get(std::string_view url, Kind kind, Callback done, PictureBounds bounds) {
    auto& s = S();
    auto owned = std::make_unique<Request>();
    Request& r = *owned;
    r.id = s.nextId++;
    r.kind = kind;
    r.bounds = bounds;
    r.done = std::move(done);
    r.shownUrl = UrlForLog(url);
    r.cap = kind == Kind::Image ? s.options.maxImageBytes : s.options.maxTextBytes;
    s.requests.emplace(r.id, std::move(owned));

    // Refused addresses never reach the network; their empty answer comes with the next Poll.
    std::string why;
    if (!net_detail::IsWebAddress(url, false, &why))
        http_detail::Fail(r, "refused: " + why);
    else if (!http_detail::StartTransfer(r, std::string(url), s.options, s.userAgent, why))
        http_detail::Fail(r, why.empty() ? "could not start the transfer" : why);
    return r.id;
}

bool Cancel(RequestId id) {
    auto& s = S();
    auto it = s.requests.find(id);
    if (it == s.requests.end()) return false;
    http_detail::StopTransfer(*it->second);
    s.requests.erase(it);
    return true;
}

std::size_t Pending() { return S().requests.size(); }

void Poll() {
    auto& s = S();
    if (s.requests.empty()) return;
    http_detail::AdvanceTransfers();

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
    auto& s = S();
    for (auto& [id, r] : s.requests) http_detail::StopTransfer(*r);
    s.requests.clear();
    http_detail::CloseTransfers();
}

void SetOptions(const Options& options) { S().options = options; }

const Options& GetOptions() { return S().options; }

void SetUserAgent(std::string_view agent) { S().userAgent = std::string(agent); }

}  // namespace engine::Http
