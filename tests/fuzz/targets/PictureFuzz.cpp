// Pictures as downloads bring them: PNG and JPEG bytes.
#include "engine/net/Picture.h"
#include "tests/fuzz/FuzzTarget.h"

BRUMBLET_FUZZ_TARGET(picture) {
    std::string why;
    engine::Picture p = engine::DecodeImage(fuzz::Text(data, size), &why);
    if (!p.empty() && p.rgba.size() != size_t(p.width) * size_t(p.height) * 4) __builtin_trap();
}
