#pragma once

// Whether a once-a-run cross-promotion banner has been shown in this run of the app.
class CrossPromoData {
public:
    static bool isCrossShowed;
};
