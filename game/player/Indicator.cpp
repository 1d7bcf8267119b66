#include "game/player/Indicator.h"

void Indicator::Value(float v) {
    // Above-maximum vitals give fractions above 1; the image shows them as full.
    if (fill) fill->fillAmount(v);
    value = v;
}

ENGINE_COMPONENT(Indicator) { type.Field("fill", &Indicator::fill).Field("value", &Indicator::value); }
