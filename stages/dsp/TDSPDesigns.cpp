// The stage's selection of a design by family and type, and the parameter set it hands over.
#include <vector>

#include "stages/dsp/TDSP.h"
#include "stages/dsp/kit/Catalogue.h"

namespace ORV {

namespace {

using namespace Dsp;

// The designs are the kit's catalogue entries, made there by name: their classes are compiled
// once, in the catalogue.
struct TDesignChoice {
    int family;
    int type;    // -1: any
    int custom;  // -1: any
    const char* design;     // the catalogue's name
    // Also the list of settings Setup insists on: a position named here must be given, unless it
    // has a fallback.
    std::vector<int> keys;  // setting positions, in the design's parameter order
};

// Lies outside EType and ECust, whose values start at 0, so it cannot be mistaken for a real type
// or custom kind.
enum { ANY = -1 };

// The table is built on the first call and shared by all stages afterwards; nothing changes it
// later.
const std::vector<TDesignChoice>& Choices()
{
    typedef TDSP S;
    const int SR = S::KEY_SRATE, N = S::KEY_ORDER, FC = S::KEY_FC, Q = S::KEY_Q, BW = S::KEY_BW,
              G = S::KEY_GAIN, SL = S::KEY_SLOPE, RP = S::KEY_RIPPLE, ST = S::KEY_STOP,
              W = S::KEY_W;
    // The key order is the design's parameter order and differs between similar designs: the
    // biquad band shelf takes gain then width, the Butterworth one width then gain. Swapping two
    // keys would compile and hand a gain over as a width. Each row starts with the sample rate.
    // Rows must not overlap, since the search stops at the first match.
    static const std::vector<TDesignChoice> choices = {
        {S::FAM_BIQUAD, S::TYP_LP, ANY, "RBJ Low Pass", {SR, FC, Q}},
        {S::FAM_BIQUAD, S::TYP_HP, ANY, "RBJ High Pass", {SR, FC, Q}},
        {S::FAM_BIQUAD, S::TYP_BP, ANY, "RBJ Band Pass 1", {SR, FC, BW}},
        {S::FAM_BIQUAD, S::TYP_BG, ANY, "RBJ Band Stop", {SR, FC, BW}},
        {S::FAM_BIQUAD, S::TYP_LS, ANY, "RBJ Low Shelf", {SR, FC, G, SL}},
        {S::FAM_BIQUAD, S::TYP_HS, ANY, "RBJ High Shelf", {SR, FC, G, SL}},
        {S::FAM_BIQUAD, S::TYP_BS, ANY, "RBJ Band Shelf", {SR, FC, G, BW}},

        {S::FAM_BUTTER, S::TYP_LP, ANY, "Butterworth Low Pass", {SR, N, FC}},
        {S::FAM_BUTTER, S::TYP_HP, ANY, "Butterworth High Pass", {SR, N, FC}},
        {S::FAM_BUTTER, S::TYP_BP, ANY, "Butterworth Band Pass", {SR, N, FC, BW}},
        {S::FAM_BUTTER, S::TYP_BG, ANY, "Butterworth Band Stop", {SR, N, FC, BW}},
        {S::FAM_BUTTER, S::TYP_LS, ANY, "Butterworth Low Shelf", {SR, N, FC, G}},
        {S::FAM_BUTTER, S::TYP_HS, ANY, "Butterworth High Shelf", {SR, N, FC, G}},
        {S::FAM_BUTTER, S::TYP_BS, ANY, "Butterworth Band Shelf", {SR, N, FC, BW, G}},

        {S::FAM_CHEBY1, S::TYP_LP, ANY, "Chebyshev I Low Pass", {SR, N, FC, RP}},
        {S::FAM_CHEBY1, S::TYP_HP, ANY, "Chebyshev I High Pass", {SR, N, FC, RP}},
        {S::FAM_CHEBY1, S::TYP_BP, ANY, "Chebyshev I Band Pass", {SR, N, FC, BW, RP}},
        {S::FAM_CHEBY1, S::TYP_BG, ANY, "Chebyshev I Band Stop", {SR, N, FC, BW, RP}},
        {S::FAM_CHEBY1, S::TYP_LS, ANY, "Chebyshev I Low Shelf", {SR, N, FC, G, RP}},
        {S::FAM_CHEBY1, S::TYP_HS, ANY, "Chebyshev I High Shelf", {SR, N, FC, G, RP}},
        {S::FAM_CHEBY1, S::TYP_BS, ANY, "Chebyshev I Band Shelf", {SR, N, FC, BW, G, RP}},

        {S::FAM_CHEBY2, S::TYP_LP, ANY, "Chebyshev II Low Pass", {SR, N, FC, ST}},
        {S::FAM_CHEBY2, S::TYP_HP, ANY, "Chebyshev II High Pass", {SR, N, FC, ST}},
        {S::FAM_CHEBY2, S::TYP_BP, ANY, "Chebyshev II Band Pass", {SR, N, FC, BW, ST}},
        {S::FAM_CHEBY2, S::TYP_BG, ANY, "Chebyshev II Band Stop", {SR, N, FC, BW, ST}},
        {S::FAM_CHEBY2, S::TYP_LS, ANY, "Chebyshev II Low Shelf", {SR, N, FC, G, ST}},
        {S::FAM_CHEBY2, S::TYP_HS, ANY, "Chebyshev II High Shelf", {SR, N, FC, G, ST}},
        {S::FAM_CHEBY2, S::TYP_BS, ANY, "Chebyshev II Band Shelf", {SR, N, FC, BW, G, ST}},

        {S::FAM_ELLIPT, S::TYP_LP, ANY, "Elliptic Low Pass", {SR, N, FC, RP, W}},
        {S::FAM_ELLIPT, S::TYP_HP, ANY, "Elliptic High Pass", {SR, N, FC, RP, W}},
        {S::FAM_ELLIPT, S::TYP_BP, ANY, "Elliptic Band Pass", {SR, N, FC, BW, RP, W}},
        {S::FAM_ELLIPT, S::TYP_BG, ANY, "Elliptic Band Stop", {SR, N, FC, BW, RP, W}},

        {S::FAM_BESSEL, S::TYP_LP, ANY, "Bessel Low Pass", {SR, N, FC}},
        {S::FAM_BESSEL, S::TYP_HP, ANY, "Bessel High Pass", {SR, N, FC}},
        {S::FAM_BESSEL, S::TYP_BP, ANY, "Bessel Band Pass", {SR, N, FC, BW}},
        {S::FAM_BESSEL, S::TYP_BG, ANY, "Bessel Band Stop", {SR, N, FC, BW}},
        {S::FAM_BESSEL, S::TYP_LS, ANY, "Bessel Low Shelf", {SR, N, FC, G}},

        {S::FAM_LEGEND, S::TYP_LP, ANY, "Legendre Low Pass", {SR, N, FC}},
        {S::FAM_LEGEND, S::TYP_HP, ANY, "Legendre High Pass", {SR, N, FC}},
        {S::FAM_LEGEND, S::TYP_BP, ANY, "Legendre Band Pass", {SR, N, FC, BW}},
        {S::FAM_LEGEND, S::TYP_BG, ANY, "Legendre Band Stop", {SR, N, FC, BW}},

        {S::FAM_CUSTOM, ANY, S::CUST_2POLE, "Custom Two-Pole",
         {SR, G, S::KEY_PD, S::KEY_PA, S::KEY_ZD, S::KEY_ZA}},
        {S::FAM_CUSTOM, ANY, S::CUST_1POLE, "Custom One-Pole",
         {SR, G, S::KEY_A1, S::KEY_B1}},
    };
    return choices;
}

}  // namespace

// Ignores the custom kind, so the custom family answers true for every type. Setup uses it to list
// the types a family offers.
bool TDSP::HasDesign(int family, int type)
{
    for (const TDesignChoice& c : Choices())
        if (c.family == family && (c.type == ANY || c.type == type))
            return true;
    return false;
}

// Works from mSettings alone, so Setup must have stored the new values first. On return a null
// mDesign and an empty used list mean that nothing was made.
void TDSP::CreateDesign(std::vector<int>* used)
{
    // The old design goes before the search, and its filter state with it, so a failed search
    // cannot leave a filter of earlier settings in place.
    mDesign.reset();
    if (used)
        used->clear();
    const int family = int(mSettings[KEY_FTNAME]);
    const int type = int(mSettings[KEY_FTTYPE]);
    const int custom = int(mSettings[KEY_FTCUST]);
    for (const TDesignChoice& c : Choices()) {
        // For the custom family with FLT_CUST_1POLE, the two-pole row agrees on family and type
        // but is skipped on the custom kind, and the next row matches.
        if (c.family != family || (c.type != ANY && c.type != type) ||
            (c.custom != ANY && c.custom != custom))
            continue;
        // The smoothing setting is exactly 0.0 or 1.0, so 0.5 separates the two.
        mDesign = CreateByName(c.design, int(mSettings[KEY_FTFORM]), mSettings[KEY_SMOOTH] > 0.5);
        // Setup reports this the same way as a combination without a row.
        if (!mDesign)
            return;
        if (used)
            *used = c.keys;
        // Zeroed, so that slots beyond the design's own parameters hold 0.
        Params params{};
        // A Butterworth low-pass with keys {SR, N, FC} gets the rate in slot 0, the order in slot
        // 1 and the edge in slot 2.
        for (size_t i = 0; i < c.keys.size() && i < params.size(); ++i)
            params[i] = mSettings[c.keys[i]];
        // Setup checks most ranges only after this call, as it needs the design's name and key
        // list to do so; a blank setting arrives here as 0.
        mDesign->SetParams(params);
        return;
    }
}

}  // namespace ORV
