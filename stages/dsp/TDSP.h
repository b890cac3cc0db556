// Digital IIR filter stage: runs the samples through one design of the filter-design kit
// (cookbook biquad, prototype-based design of a chosen order, or custom section), in one of
// four state forms, plain or smoothed. Optionally writes a text report of the design and a raw
// file with its magnitude response.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ami/stage/TStage.h"

namespace ORV {

namespace Dsp {
class Filter;
}

class TDSP : public TStage<TDSP> {
public:
    // Positions of the configuration entries and of the settings.
    enum EKey {
        KEY_FTNAME, KEY_FTTYPE, KEY_FTFORM, KEY_FTCUST, KEY_SMOOTH, KEY_FILE, KEY_SRATE,
        KEY_ORDER, KEY_FC, KEY_Q, KEY_BW, KEY_GAIN, KEY_SLOPE, KEY_RIPPLE, KEY_STOP, KEY_W,
        KEY_PD, KEY_PA, KEY_ZD, KEY_ZA, KEY_A1, KEY_B1, KEY_COUNT
    };
    // Keys and descriptions (the sample-rate entry has none); DefineKeys takes the last
    // comma-separated item of each value, upper-cased except the report name.
    static const TStageKey kKeys[KEY_COUNT];
    enum EFamily { FAM_BIQUAD, FAM_BUTTER, FAM_CHEBY1, FAM_CHEBY2, FAM_ELLIPT, FAM_BESSEL,
                   FAM_LEGEND, FAM_CUSTOM, FAM_COUNT };
    enum EType { TYP_LP, TYP_HP, TYP_BP, TYP_BG, TYP_LS, TYP_HS, TYP_BS, TYP_COUNT };
    enum ECust { CUST_2POLE, CUST_1POLE, CUST_COUNT };
    enum { FORM_COUNT = 4 };
    // Most poles of a prototype design.
    static constexpr int MAX_ORDER = 50;

    // Slot that a design creator fills.
    typedef std::unique_ptr<Dsp::Filter> TDesignSlot;

    ~TDSP() override;

    // Parses the values; when they changed since the design was made (or there is none),
    // replaces the design and writes the report. Unchanged values keep the design and its
    // filter state. True when the stage holds a usable design afterwards.
    bool Setup() override;
    // Restarts the filter state from rest.
    bool Reset() override;
    // Filters count samples in place through single precision; false (samples unchanged)
    // without a design.
    bool Process(double* samples, int count, double* clockTimes) override;
    bool KeepsState() const override { return false; }
    bool DefineKeys(TAMIParam& tree) override;

    // Writes the report and the magnitude-response raw file of the current design.
    void WriteFilterInfo();

    // The design's response file for a report name: the extension of the last path component
    // replaced by ".raw" (appended when it has none); case kept.
    static std::string ResponseFileName(const std::string& reportName);

    // Accessors.
    const std::vector<double>& Settings() const { return mSettings; }
    const Dsp::Filter* Design() const { return mDesign.get(); }

private:
    // Makes the design of the settings' family and type in mDesign (null for none) and hands
    // it its parameter set; used (when given) receives the setting positions it takes.
    void CreateDesign(std::vector<int>* used = nullptr);
    // True when the kit designs the type in the family.
    static bool HasDesign(int family, int type);
    // True for a family of prototype designs (the order counts their poles).
    static bool IsPrototype(int family);
    // Refuses, naming it, a setting the design takes that is absent (a gain is 0 dB when not
    // given) or outside its range at sample rate fs.
    void CheckDesignSetting(int key, double fs) const;
    // True when the setting has a range whether the design reads it or not: every number
    // setting but the order outside the prototype families and the band's width where the
    // family and type give it no meaning (a biquad low-pass, high-pass or shelf, a custom
    // section).
    bool RangeOutsideDesign(int key) const;
    std::vector<std::string> ReportSignature() const;

    std::vector<double> mSettings = std::vector<double>(KEY_COUNT, 0.0);
    TDesignSlot mDesign;
    std::vector<float> mWork;
    // Values of the settings the design was made and the last report written for.
    std::vector<std::string> mReported;
};

}  // namespace ORV
