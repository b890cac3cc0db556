// The abstract AMI instance behind the exported functions (built-in model or proxy).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ami/model/THostClockArrays.h"

namespace ORV {

class TAMIParam;

class TAMIInterface {
public:
    explicit TAMIInterface(const std::string& name);
    virtual ~TAMIInterface();
    TAMIInterface(const TAMIInterface&) = delete;
    TAMIInterface& operator=(const TAMIInterface&) = delete;

    // The AMI calls; 1 success, 0 failure. Out-pointers may be null.
    virtual int Init(double* impulseMatrix, int rows, int aggressors, double sampleInterval,
                     double bitTime, char* paramsIn, char** paramsOut, char** msg) = 0;
    virtual int GetWave(double* wave, int size, double* clockTimes, char** paramsOut) = 0;
    virtual void Resolve(double bitTime, char* paramsIn, char** paramsOut) = 0;
    virtual void Resolve_Close(void* pointer) = 0;
    // Run once after creation, before the first Init; the result is not used.
    virtual int Configure(const char* paramsIn, TAMIParam& tree) = 0;

    const std::string& ModelName() const { return mName; }
    const std::string& LibraryText() const { return mLibraryText; }
    void SetLibraryText(const std::string& text) { mLibraryText = text; }
    int32_t CallCounter() const { return mCallCounter; }

    // Texts handed to the host stay owned by the instance until it is destroyed. Each slot keeps
    // its latest text; HoldText returns a writable NUL-terminated copy valid until the same slot is
    // written again (for SLOT_GETWAVE_OUT: until the second GetWave text after it, since the
    // previous one is kept too).
    enum TextSlot {
        SLOT_MSG = 0,
        SLOT_INIT_OUT,
        SLOT_GETWAVE_OUT,
        SLOT_RESOLVE_OUT,
        SLOT_COUNT,
    };
    char* HoldText(TextSlot slot, const std::string& text);

    // Why the instance's last Init failed, empty when it succeeded; the exports set it after
    // every Init and refuse GetWave, naming it, while it is not empty.
    const std::string& InitFailure() const { return mInitFailure; }
    void SetInitFailure(const std::string& reason) { mInitFailure = reason; }
    // The instance's own account of an Init that returned 0 without raising anything.
    virtual std::string FailedInitReason() const;

    // Log text captured while this instance was created and first initialised.
    const std::string& CapturedText() const { return mCapturedText; }
    void SetCapturedText(const std::string& text) { mCapturedText = text; }

protected:
    std::string mName;
    std::string mLibraryText;
    int32_t mCallCounter = 0;
    // The host's clock arrays since the last Init: Init starts them, every GetWave takes its
    // block's.
    THostClockArrays mHostClocks;

private:
    std::string mInitFailure;
    std::string mCapturedText;
    std::vector<char> mTexts[SLOT_COUNT];
    std::vector<char> mPreviousGetWaveText;
};

}  // namespace ORV
