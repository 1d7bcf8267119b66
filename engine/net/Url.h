// The app's own identity and opening addresses with the device (browser or store).
//
// Only http, https and the store scheme of the build settings open; a store link opens as its
// web page. The opener program gets the address as one argument, never through a shell; in a
// browser the address opens in a new tab.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class BuildSettings;

namespace Application {

// --- identity ---
// Takes the app identifier and the store scheme with its web page from the build settings.
void Configure(const BuildSettings& settings);
// The app's package identifier, e.g. "com.example.game"; empty until configured.
const std::string& identifier();

// --- opening addresses ---
// Opens the address with the opener program; false (and one log line) when refused or not started.
bool OpenURL(std::string_view url);
// What OpenURL would hand to the opener: the address itself or a store link's web page;
// empty when refused, with the reason in why.
std::string ResolveURL(std::string_view url, std::string* why = nullptr);
// The opener program (no arguments, no shell); empty restores the environment's choice or "xdg-open".
void SetOpener(std::string_view program);
// The environment variable that may name the opener program; empty: none does.
void SetOpenerVariable(std::string_view name);
// Collects opener processes that have ended; the app calls it once a frame.
void PollOpeners();
// Waits until every opener started so far has ended, so that what they did can be read.
void WaitForOpeners();

}  // namespace Application

// The address as it may be logged: no user info, query or fragment, control characters escaped.
std::string UrlForLog(std::string_view url);

}  // namespace engine
