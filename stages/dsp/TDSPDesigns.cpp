// The stage's selection of a design by family and type, and the parameter set it hands over.
#include <vector>

#include "stages/dsp/TDSPDesigns.h"

namespace ORV {

namespace {

using namespace Dsp;
typedef void (*TCreator)(TDSP&, TDSP::TDesignSlot&);

struct TDesignChoice {
    int family;
    int type;    // -1: any
    int custom;  // -1: any
    TCreator create;
    std::vector<int> keys;  // setting positions, in the design's parameter order
};

constexpr int P = kCataloguePoles;
enum { ANY = -1 };

const std::vector<TDesignChoice>& Choices()
{
    typedef TDSP S;
    const int SR = S::KEY_SRATE, N = S::KEY_ORDER, FC = S::KEY_FC, Q = S::KEY_Q, BW = S::KEY_BW,
              G = S::KEY_GAIN, SL = S::KEY_SLOPE, RP = S::KEY_RIPPLE, ST = S::KEY_STOP,
              W = S::KEY_W;
    static const std::vector<TDesignChoice> choices = {
        {S::FAM_BIQUAD, S::TYP_LP, ANY, &S::NewDesignByForm<RBJ::Design::LowPass>, {SR, FC, Q}},
        {S::FAM_BIQUAD, S::TYP_HP, ANY, &S::NewDesignByForm<RBJ::Design::HighPass>, {SR, FC, Q}},
        {S::FAM_BIQUAD, S::TYP_BP, ANY, &S::NewDesignByForm<RBJ::Design::BandPass1>, {SR, FC, BW}},
        {S::FAM_BIQUAD, S::TYP_BG, ANY, &S::NewDesignByForm<RBJ::Design::BandStop>, {SR, FC, BW}},
        {S::FAM_BIQUAD, S::TYP_LS, ANY, &S::NewDesignByForm<RBJ::Design::LowShelf>, {SR, FC, G, SL}},
        {S::FAM_BIQUAD, S::TYP_HS, ANY, &S::NewDesignByForm<RBJ::Design::HighShelf>, {SR, FC, G, SL}},
        {S::FAM_BIQUAD, S::TYP_BS, ANY, &S::NewDesignByForm<RBJ::Design::BandShelf>, {SR, FC, G, BW}},

        {S::FAM_BUTTER, S::TYP_LP, ANY, &S::NewDesignByForm<Butterworth::Design::LowPass<P>>, {SR, N, FC}},
        {S::FAM_BUTTER, S::TYP_HP, ANY, &S::NewDesignByForm<Butterworth::Design::HighPass<P>>, {SR, N, FC}},
        {S::FAM_BUTTER, S::TYP_BP, ANY, &S::NewDesignByForm<Butterworth::Design::BandPass<P>>, {SR, N, FC, BW}},
        {S::FAM_BUTTER, S::TYP_BG, ANY, &S::NewDesignByForm<Butterworth::Design::BandStop<P>>, {SR, N, FC, BW}},
        {S::FAM_BUTTER, S::TYP_LS, ANY, &S::NewDesignByForm<Butterworth::Design::LowShelf<P>>, {SR, N, FC, G}},
        {S::FAM_BUTTER, S::TYP_HS, ANY, &S::NewDesignByForm<Butterworth::Design::HighShelf<P>>, {SR, N, FC, G}},
        {S::FAM_BUTTER, S::TYP_BS, ANY, &S::NewDesignByForm<Butterworth::Design::BandShelf<P>>, {SR, N, FC, BW, G}},

        {S::FAM_CHEBY1, S::TYP_LP, ANY, &S::NewDesignByForm<ChebyshevI::Design::LowPass<P>>, {SR, N, FC, RP}},
        {S::FAM_CHEBY1, S::TYP_HP, ANY, &S::NewDesignByForm<ChebyshevI::Design::HighPass<P>>, {SR, N, FC, RP}},
        {S::FAM_CHEBY1, S::TYP_BP, ANY, &S::NewDesignByForm<ChebyshevI::Design::BandPass<P>>, {SR, N, FC, BW, RP}},
        {S::FAM_CHEBY1, S::TYP_BG, ANY, &S::NewDesignByForm<ChebyshevI::Design::BandStop<P>>, {SR, N, FC, BW, RP}},
        {S::FAM_CHEBY1, S::TYP_LS, ANY, &S::NewDesignByForm<ChebyshevI::Design::LowShelf<P>>, {SR, N, FC, G, RP}},
        {S::FAM_CHEBY1, S::TYP_HS, ANY, &S::NewDesignByForm<ChebyshevI::Design::HighShelf<P>>, {SR, N, FC, G, RP}},
        {S::FAM_CHEBY1, S::TYP_BS, ANY, &S::NewDesignByForm<ChebyshevI::Design::BandShelf<P>>, {SR, N, FC, BW, G, RP}},

        {S::FAM_CHEBY2, S::TYP_LP, ANY, &S::NewDesignByForm<ChebyshevII::Design::LowPass<P>>, {SR, N, FC, ST}},
        {S::FAM_CHEBY2, S::TYP_HP, ANY, &S::NewDesignByForm<ChebyshevII::Design::HighPass<P>>, {SR, N, FC, ST}},
        {S::FAM_CHEBY2, S::TYP_BP, ANY, &S::NewDesignByForm<ChebyshevII::Design::BandPass<P>>, {SR, N, FC, BW, ST}},
        {S::FAM_CHEBY2, S::TYP_BG, ANY, &S::NewDesignByForm<ChebyshevII::Design::BandStop<P>>, {SR, N, FC, BW, ST}},
        {S::FAM_CHEBY2, S::TYP_LS, ANY, &S::NewDesignByForm<ChebyshevII::Design::LowShelf<P>>, {SR, N, FC, G, ST}},
        {S::FAM_CHEBY2, S::TYP_HS, ANY, &S::NewDesignByForm<ChebyshevII::Design::HighShelf<P>>, {SR, N, FC, G, ST}},
        {S::FAM_CHEBY2, S::TYP_BS, ANY, &S::NewDesignByForm<ChebyshevII::Design::BandShelf<P>>, {SR, N, FC, BW, G, ST}},

        {S::FAM_ELLIPT, S::TYP_LP, ANY, &S::NewDesignByForm<Elliptic::Design::LowPass<P>>, {SR, N, FC, RP, W}},
        {S::FAM_ELLIPT, S::TYP_HP, ANY, &S::NewDesignByForm<Elliptic::Design::HighPass<P>>, {SR, N, FC, RP, W}},
        {S::FAM_ELLIPT, S::TYP_BP, ANY, &S::NewDesignByForm<Elliptic::Design::BandPass<P>>, {SR, N, FC, BW, RP, W}},
        {S::FAM_ELLIPT, S::TYP_BG, ANY, &S::NewDesignByForm<Elliptic::Design::BandStop<P>>, {SR, N, FC, BW, RP, W}},

        {S::FAM_BESSEL, S::TYP_LP, ANY, &S::NewDesignByForm<Bessel::Design::LowPass<P>>, {SR, N, FC}},
        {S::FAM_BESSEL, S::TYP_HP, ANY, &S::NewDesignByForm<Bessel::Design::HighPass<P>>, {SR, N, FC}},
        {S::FAM_BESSEL, S::TYP_BP, ANY, &S::NewDesignByForm<Bessel::Design::BandPass<P>>, {SR, N, FC, BW}},
        {S::FAM_BESSEL, S::TYP_BG, ANY, &S::NewDesignByForm<Bessel::Design::BandStop<P>>, {SR, N, FC, BW}},
        {S::FAM_BESSEL, S::TYP_LS, ANY, &S::NewDesignByForm<Bessel::Design::LowShelf<P>>, {SR, N, FC, G}},

        {S::FAM_LEGEND, S::TYP_LP, ANY, &S::NewDesignByForm<Legendre::Design::LowPass<P>>, {SR, N, FC}},
        {S::FAM_LEGEND, S::TYP_HP, ANY, &S::NewDesignByForm<Legendre::Design::HighPass<P>>, {SR, N, FC}},
        {S::FAM_LEGEND, S::TYP_BP, ANY, &S::NewDesignByForm<Legendre::Design::BandPass<P>>, {SR, N, FC, BW}},
        {S::FAM_LEGEND, S::TYP_BG, ANY, &S::NewDesignByForm<Legendre::Design::BandStop<P>>, {SR, N, FC, BW}},

        {S::FAM_CUSTOM, ANY, S::CUST_2POLE, &S::NewDesignByForm<Custom::Design::TwoPole>,
         {SR, G, S::KEY_PD, S::KEY_PA, S::KEY_ZD, S::KEY_ZA}},
        {S::FAM_CUSTOM, ANY, S::CUST_1POLE, &S::NewDesignByForm<Custom::Design::OnePole>,
         {SR, G, S::KEY_A1, S::KEY_B1}},
    };
    return choices;
}

}  // namespace

bool TDSP::HasDesign(int family, int type)
{
    for (const TDesignChoice& c : Choices())
        if (c.family == family && (c.type == ANY || c.type == type))
            return true;
    return false;
}

void TDSP::CreateDesign(std::vector<int>* used)
{
    mDesign.reset();
    if (used)
        used->clear();
    const int family = int(mSettings[KEY_FTNAME]);
    const int type = int(mSettings[KEY_FTTYPE]);
    const int custom = int(mSettings[KEY_FTCUST]);
    for (const TDesignChoice& c : Choices()) {
        if (c.family != family || (c.type != ANY && c.type != type) ||
            (c.custom != ANY && c.custom != custom))
            continue;
        c.create(*this, mDesign);
        if (!mDesign)
            return;
        if (used)
            *used = c.keys;
        Params params{};
        for (size_t i = 0; i < c.keys.size() && i < params.size(); ++i)
            params[i] = mSettings[c.keys[i]];
        mDesign->SetParams(params);
        return;
    }
}

}  // namespace ORV
