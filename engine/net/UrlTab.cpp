// Opening addresses in a new browser tab, on the web. There is no opener program to run or collect.
#ifdef __EMSCRIPTEN__

#include "engine/net/Url.h"

#include "engine/core/Log.h"
#include "engine/net/detail/Opener.h"

#include <emscripten/emscripten.h>

// The address arrives as a string argument and is never made part of script text. With
// "noopener" window.open always answers null, so a blocked pop-up could not be told from an
// opened one; the new tab's link back to the game is cut by hand instead, and the referrer is what
// the page's policy lets out (by default its origin alone).
EM_JS(int, engine_open_tab, (const char* url), {
    if (typeof window == "undefined" || typeof window.open != "function") return -1;
    var tab = null;
    try {
        tab = window.open(UTF8ToString(url), "_blank");
    } catch (e) {
        return 0;
    }
    if (!tab) return 0;
    try {
        tab.opener = null;
    } catch (e) {}
    return 1;
});

namespace engine {

namespace net_detail {

bool OpenAddress(const std::string& target, std::string_view url) {
    const int opened = engine_open_tab(target.c_str());
    if (opened == 1) return true;
    if (opened < 0)
        Log::Warning("open: cannot open \"{}\": this runtime has no browser window", UrlForLog(url));
    else
        Log::Warning("open: the browser blocked the new tab for \"{}\"", UrlForLog(url));
    return false;
}

}  // namespace net_detail

namespace Application {

// The browser is the opener.
void SetOpener(std::string_view) {}
void SetOpenerVariable(std::string_view) {}
void PollOpeners() {}
void WaitForOpeners() {}

}  // namespace Application
}  // namespace engine

#endif  // __EMSCRIPTEN__
