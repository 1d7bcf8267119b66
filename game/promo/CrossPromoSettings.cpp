/*
 * Validates the promo block of the build settings and copies its address out only when length,
 * address form and braces all pass, tested in that order with at most one of these failures
 * reported.
 */
#include "game/promo/CrossPromoSettings.h"

#include "engine/core/Text.h"

#include <fmt/format.h>

namespace {

// The address is formatted with {0} and {1}; any other brace would break that.
bool HasOnlyPromoPlaceholders(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '{') {
            // The length test comes first so the two reads ahead stay in range: "{0" at the end
            // gives 2 >= 2 and is refused.
            if (i + 2 >= s.size() || (s[i + 1] != '0' && s[i + 1] != '1') || s[i + 2] != '}') return false;
            // Lands on the closing brace, which the branch below would otherwise reject as stray.
            i += 2;
        } else if (s[i] == '}') {
            return false;
        }
    }
    // Placeholders are optional and may repeat; an address without braces passes too.
    return true;
}

}  // namespace

void CrossPromoSettings::Check(engine::SettingsChecker& c, const engine::SettingsJson& promo,
                               const engine::SettingsPointer& at, CrossPromoSettings& out) {
    c.OnlyKeys(promo, at, {"bannerServerURL"});
    if (auto v = c.String(promo, at, "bannerServerURL")) {
        if (v->size() > engine::kMaxAddressBytes)
            c.Fail(at / "bannerServerURL", fmt::format("is {} bytes long; an address may have at most {}", v->size(),
                                                       engine::kMaxAddressBytes));
        else if (!engine::settings_rules::IsWebAddress(*v))
            c.Fail(at / "bannerServerURL", "must be an http or https address without spaces");
        else if (!HasOnlyPromoPlaceholders(*v))
            c.Fail(at / "bannerServerURL", "may hold no braces other than the placeholders {0} and {1}");
        else
            out.bannerServerURL = *v;
    }
}
