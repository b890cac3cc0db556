// The proxy model: hands each AMI call on to a user's AMI library and to user commands, with
// call-record files saved before and loaded after the call. Every step is optional and driven by
// one key; keys come from the AMI parameters, from environment variables of the same names, or
// from a settings file.
#pragma once

#include <string>

#include "ami/model/TAMIInterface.h"
#include "ami/abi/TAmiLibrary.h"
#include "ami/proxy/TUserClockArray.h"
#include "foundation/TCfgObject.h"

namespace ORV {

struct TRecordText;

class TAMIProxy : public TCfgObject, public TAMIInterface {
public:
    // Keys in table order.
    enum Key {
        KEY_LIBID = 0,
        KEY_CONFG,
        KEY_FILE_LOGS,
        KEY_LOAD_LIBS,
        KEY_INIT_SAVE,
        KEY_INIT_CALL,
        KEY_INIT_LOAD,
        KEY_GWAV_SAVE,
        KEY_GWAV_CALL,
        KEY_GWAV_LOAD,
        KEY_FINI_CALL,
        KEY_RSOV_SAVE,
        KEY_RSOV_CALL,
        KEY_RSOV_LOAD,
        KEY_RCOL_CALL,
        KEY_COUNT,
    };
    // The parameter whose presence selects the proxy.
    static const char* const PROXY_TYPE_KEY;
    static const char* KeyName(int key);

    explicit TAMIProxy(const std::string& instanceName);
    ~TAMIProxy() override;

    // Settings file applied: loads the user library without saving.
    bool Validate() override;
    // Instance name from ORVANE_PROXY_LIBID (or the other way round), user library, and with
    // save the settings file. Always true. The older build uses the exchange-file names as
    // stored, without call numbers.
    virtual bool LoadLibs(bool save);
    virtual void DefineKeys();
    // The older build's default exchange files: every empty SAVE key becomes "./<instance
    // name>_<call>_Inp.txt", every empty LOAD key the SAVE name given, else
    // "./<instance name>_<call>_Out.txt" (calls Init, GetWave, Resolve). True. LoadLibs calls it
    // in the older build only, after loading the user library.
    virtual bool DefaultExchangeFiles();
    // Runs the command held by the key and waits for it.
    virtual void RunScript(int key);

    int Init(double* impulseMatrix, int rows, int aggressors, double sampleInterval,
             double bitTime, char* paramsIn, char** paramsOut, char** msg) override;
    int GetWave(double* wave, int size, double* clockTimes, char** paramsOut) override;
    void Resolve(double bitTime, char* paramsIn, char** paramsOut) override;
    void Resolve_Close(void* pointer) override;
    int Configure(const char* paramsIn, TAMIParam& tree) override;
    // The first failure of the last Init that names what failed (a sample that is not a finite
    // number, the user's AMI_Init answering other than 1).
    std::string FailedInitReason() const override;

    // The host's parameter text without the proxy's entries, as the user library sees it.
    const std::string& StrippedParams() const { return mStripped; }
    const TAmiLibrary& UserLibrary() const { return mUser; }

protected:
    const std::string& KeyValue(int key) const { return Value(key); }
    bool IsSet(int key) const { return !Value(key).empty(); }
    // A writable copy of the stripped parameters for the user library and the records.
    char* UserParams(const char* hostParams);
    // Sets *target from a text read back from a record.
    void ApplyText(const TRecordText& text, TextSlot slot, char** target);
    // The record to read: name, or the last one written when name does not exist.
    std::string ReadableRecord(const std::string& name, const std::string& lastWritten) const;

private:
    // Logs that the loaded user library lacks the function the call needs; false.
    bool MissingFunction(const char* name) const;
    // "the AMI library <path>", as the checks of its results name it.
    std::string LibraryName() const;
    // True when every sample is a finite number; otherwise logs where the first that is not came
    // from (the user library, or the call record named) and where in what (the impulse-response
    // column when column >= 0), keeps the text as the call's failure (the first since the last
    // Init) and hands the samples back as zeros. Builds no text when all are finite.
    bool FiniteSamples(double* samples, int count, const std::string& record, const char* where,
                       int column = -1);
    // The same for each column of an impulse matrix.
    bool FiniteColumns(double* matrix, int rows, int aggressors, const std::string& record);
    // The user's AMI_GetWave on its own clock array; the host's entries go back to the host.
    long CallUserGetWave(double* wave, int size, double* clockTimes, int clockEntries,
                         char** paramsOut);
    // Keeps params as the host's text and strips every proxy entry from a copy of it, logging
    // each entry that could not be stripped.
    void StripProxyEntries(const char* params);

    TAmiLibrary mUser;
    void* mUserHandle = nullptr;
    bool mUserInitRan = false;
    // A library was named but did not load: Init and GetWave report failure.
    bool mLibraryFailed = false;
    // The clock array the user's AMI_GetWave writes; whether it wrote more clock times than a
    // host's array took since the last Init (warned once).
    TUserClockArray mUserClocks;
    bool mClocksDropped = false;
    // The first failure of the last Init, empty when none was named.
    std::string mFailure;
    std::string mOriginalParams;
    std::string mStripped;
    std::string mUserBuffer;
    // Resolve texts: the user's own one and the proxy's copy handed out in its place.
    char* mUserResolveText = nullptr;
    char* mHeldResolveText = nullptr;
};

}  // namespace ORV
