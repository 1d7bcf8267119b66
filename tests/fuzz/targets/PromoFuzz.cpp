// The promotion list as the banner's server sends it (one game a line, fields split by ; or ,),
// and the address of the request built from the settings' pattern.
#include "game/promo/CrossPromoBanner.h"
#include "tests/fuzz/FuzzTarget.h"

BRUMBLET_FUZZ_TARGET(promo) {
    const std::string_view text = fuzz::Text(data, size);
    CrossPromoBanner::Parse(text);
    CrossPromoBanner::RequestAddress(text.substr(0, 256), "company", "android");
}
