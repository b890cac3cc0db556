/*
 * Runs Init, GetWave and Resolve through one chain: save the arguments to a record, call the
 * user's library, save its results, run the user's command, then load a record back over the
 * host's buffers. Configure must come first, since it fills the keys that switch these steps on,
 * strips the parameter text and gets the library loaded. The handle made by the user's AMI_Init is
 * kept for GetWave and given up in the destructor. Init and GetWave draw their file numbers from
 * one counter, and Resolve remembers which text belongs to the library so that Resolve_Close can
 * return the right pointer.
 */
#include "ami/proxy/TAMIProxy.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <sys/wait.h>

#include "ami/model/TAMIModel.h"
#include "ami/msg/MessageText.h"
#include "ami/param/TAMIParam.h"
#include "ami/proxy/ParamStrip.h"
#include "ami/records/TCallRecord.h"
#include "foundation/FileNameLock.h"
#include "foundation/FileUtil.h"
#include "foundation/InputFile.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "foundation/os/OsProcess.h"
#include "variants/proxy/OlderExchangeFiles.h"

namespace ORV {

namespace {

struct TKeyDef {
    const char* name;
    const char* description;
};

// Indexed by the Key enum, so rows and enumerators must stay in the same order. An enumerator
// added without a row would leave a null name here, and StripProxyEntries builds a std::string
// from each name.
const TKeyDef KEYS[TAMIProxy::KEY_COUNT] = {
    {"ORVANE_PROXY_LIBID", "Proxy library name"},
    {"ORVANE_PROXY_CONFG", "Proxy's config. file to read from or save to"},
    {"ORVPROXY_FILE_LOGS", "Save log messages to file"},
    {"ORVPROXY_LOAD_LIBS", "IBIS-AMI .dll/.so to call"},
    {"ORVPROXY_INIT_SAVE", "File to save to before calling user's AMI_Init"},
    {"ORVPROXY_INIT_CALL", "User's external AMI_Init script to call"},
    {"ORVPROXY_INIT_LOAD", "File to read from after calling user's AMI_Init"},
    {"ORVPROXY_GWAV_SAVE", "File to save to before calling user's AMI_GetWave"},
    {"ORVPROXY_GWAV_CALL", "User's external AMI_GetWave script to call"},
    {"ORVPROXY_GWAV_LOAD", "File to read from after calling user's AMI_GetWave"},
    {"ORVPROXY_FINI_CALL", "User's external AMI_Close script to call"},
    {"ORVPROXY_RSOV_SAVE", "File to save to before calling user's AMI_Resolve"},
    {"ORVPROXY_RSOV_CALL", "User's external AMI_Resolve script to call"},
    {"ORVPROXY_RSOV_LOAD", "File to read from after calling user's AMI_Resolve"},
    {"ORVPROXY_RCOL_CALL", "User's external AMI_Resolve_Close script to call"},
};

TLogger& Log()
{
    return TLogger::Instance();
}

void LogStage(const char* name)
{
    Log().Log(LOG_INFO, MessageText(7), name);
}

void LogCall(const char* name)
{
    Log().Log(LOG_INFO, MessageText(9), name);
}

// The matrix holds one column more than there are aggressors: 128 rows with 2 aggressors give 128
// * 3 = 384 samples. Negative inputs are turned away before the casts, which would otherwise make
// them huge unsigned counts.
std::size_t MatrixCount(int rows, int aggressors)
{
    if (rows <= 0 || aggressors < 0)
        return 0;
    return std::size_t(rows) * (std::size_t(aggressors) + 1);
}

// How a finished command ended, for the log; empty for a zero exit status.
std::string ExitProblem(int status)
{
    // -1 is no wait status, so it is sorted out before the wait macros take the value apart.
    if (status == -1)
        return "could not be started";
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        if (code == 0)
            return std::string();
        // A shell exits with 127 when it cannot find the command, so this code gets a text of its
        // own.
        if (code == 127)
            return "could not be run (exit status 127)";
        return "ended with exit status " + std::to_string(code);
    }
    if (WIFSIGNALED(status))
        return "was stopped by signal " + std::to_string(WTERMSIG(status));
    return "ended abnormally (status " + std::to_string(status) + ")";
}

// The exchange file of call number n named by a SAVE or LOAD key's value.
std::string ExchangeFile(const std::string& value, int n)
{
    if constexpr (OLDER_EXCHANGE_FILES)
        return value;
    return gNumberedRecordName(value, n);
}

// The files one call may write and read: the save and load records and the records of the
// user library's results beside them.
std::vector<std::string> ExchangeNames(const std::string& save, const std::string& load)
{
    // An empty name stays empty; appending the suffix regardless would make an unset key stand for
    // a file called "API". A save name "in.txt" brings "in.txtAPI" with it.
    return {save, load, save.empty() ? save : save + "API", load.empty() ? load : load + "API"};
}

}  // namespace

const char* const TAMIProxy::PROXY_TYPE_KEY = "IBISAMI_PROXY_TYPE";

const char* TAMIProxy::KeyName(int key)
{
    return (key >= 0 && key < KEY_COUNT) ? KEYS[key].name : "";
}

TAMIProxy::TAMIProxy(const std::string& instanceName)
    : TCfgObject(KEY_COUNT, 0, nullptr), TAMIInterface(instanceName)
{
    // While the constructor runs, this virtual call reaches the version of this class, not an
    // override in a derived one.
    DefineKeys();
}

TAMIProxy::~TAMIProxy()
{
    // The order matters: the user's close function needs the handle and code that is still loaded,
    // so Unload comes last. It stands behind the catch so that it also runs when the logging or
    // the close command throws. The close function is skipped when no AMI_Init ran, as there is no
    // instance to close.
    try {
        LogStage("AMI_Close");
        if (mUser.close && mUserInitRan) {
            LogCall("AMI_Close");
            const auto calls = mUser.LockCalls();
            mUser.close(mUserHandle);
        }
        mUserHandle = nullptr;
        mUserInitRan = false;
        if (IsSet(KEY_FINI_CALL))
            RunScript(KEY_FINI_CALL);
    } catch (...) {
        // a destructor lets nothing escape
    }
    mUser.Unload();
}

void TAMIProxy::DefineKeys()
{
    for (int k = 0; k < KEY_COUNT; ++k)
        DefineEntry(k, KEYS[k].name, KEYS[k].description);
}

bool TAMIProxy::Validate()
{
    return LoadLibs(false);
}

int TAMIProxy::Configure(const char* paramsIn, TAMIParam& tree)
{
    // Keys: a parameter wins over the environment, also with an empty value.
    for (int k = 0; k < KEY_COUNT; ++k) {
        std::string value;
        if (tree.FindText(KEYS[k].name, value)) {
            SetValueAt(k, value);
        } else if (const char* env = std::getenv(KEYS[k].name)) {
            SetValueAt(k, env);
        } else {
            // A key found nowhere is set to empty, so no value from an earlier Configure survives.
            SetValueAt(k, std::string());
        }
    }

    // The user library sees none of the proxy's entries; the host's text stays as it is.
    StripProxyEntries(paramsIn ? paramsIn : "");

    if (IsSet(KEY_FILE_LOGS))
        Log().OpenLogFile(KeyValue(KEY_FILE_LOGS));

    if (IsSet(KEY_CONFG)) {
        const std::string file = KeyValue(KEY_CONFG);
        TInputFile probe;
        if (probe.Open(file)) {
            // The probe just tells whether the file can be opened. It is closed again before the
            // name is locked and Load reads the settings; on this path the library is loaded
            // through Validate.
            probe.Close();
            const TFileNameLock named(file);
            Load(file);
        } else {
            Log().Log(LOG_ERROR, MessageText(22), file.c_str());
            if (gFileExists(file))
                Log().Log(LOG_ERROR, MessageText(0), probe.Error().c_str());
        }
    } else {
        LoadLibs(true);
    }
    return 1;
}

bool TAMIProxy::LoadLibs(bool save)
{
    // The name is settled first because the default file names further down are built from mName.
    if (IsSet(KEY_LIBID))
        mName = KeyValue(KEY_LIBID);
    else
        SetValueAt(KEY_LIBID, mName);

    // Once the user's AMI_Init has run, the library stays as it is: mUserHandle belongs to it, and
    // the destructor still has to pass that handle to its close function.
    if (IsSet(KEY_LOAD_LIBS) && !mUserInitRan) {
        const std::string& path = KeyValue(KEY_LOAD_LIBS);
        Log().Log(LOG_INFO, MessageText(4), path.c_str());
        std::string error;
        mLibraryFailed = !mUser.Load(path, error);
        if (mLibraryFailed) {
            Log().Log(LOG_ERROR, MessageText(4), "FAILED");
            Log().Log(LOG_ERROR, MessageText(0), error.c_str());
        }
        // A function that was not found is just logged at this point. Init and GetWave fail later
        // through MissingFunction, while Resolve, Resolve_Close and the destructor skip the
        // library step.
        const struct {
            const char* name;
            bool found;
        } found[] = {
            {"AMI_Init", mUser.init != nullptr},
            {"AMI_GetWave", mUser.getWave != nullptr},
            {"AMI_Fini", mUser.close != nullptr},
            {"AMI_Resolve", mUser.resolve != nullptr},
            {"AMI_Resolve_Close", mUser.resolveClose != nullptr},
        };
        for (const auto& f : found)
            Log().Log(LOG_INFO, MessageText(5), f.name, f.found ? "Yes" : "No");
    }
    // Done ahead of the save below, so that the keys already hold the default names when Save
    // runs.
    if constexpr (OLDER_EXCHANGE_FILES)
        DefaultExchangeFiles();

    if (!IsSet(KEY_INIT_CALL) && !IsSet(KEY_GWAV_CALL))
        Log().Log(LOG_WARNING, "%s", MessageText(19));

    if (save) {
        std::string file = KeyValue(KEY_CONFG);
        if (file.empty())
            file = gSafeNameComponent(mName) + ".cfg";
        // The name goes into the key before Save, so a default name is part of the settings by
        // then.
        SetValueAt(KEY_CONFG, file);
        const TFileNameLock named(file);
        Save(file);
    }
    return true;
}

bool TAMIProxy::DefaultExchangeFiles()
{
    const std::string prefix = "./" + gSafeNameComponent(mName) + "_";
    const struct {
        int save, load;
        const char* input;
        const char* output;
    } calls[] = {
        {KEY_INIT_SAVE, KEY_INIT_LOAD, "Init_Inp.txt", "Init_Out.txt"},
        {KEY_GWAV_SAVE, KEY_GWAV_LOAD, "GetWave_Inp.txt", "GetWave_Out.txt"},
        {KEY_RSOV_SAVE, KEY_RSOV_LOAD, "Resolve_Inp.txt", "Resolve_Out.txt"},
    };
    for (const auto& call : calls) {
        // Works on copies, which are stored back after the defaults were filled in.
        std::string save = Value(call.save), load = Value(call.load);
        gOlderExchangeDefaults(prefix, call.input, call.output, save, load);
        SetValueAt(call.save, save);
        SetValueAt(call.load, load);
    }
    return true;
}

std::string TAMIProxy::FailedInitReason() const
{
    return mFailure.empty() ? TAMIInterface::FailedInitReason() : mFailure;
}

std::string TAMIProxy::LibraryName() const
{
    return "the AMI library " + KeyValue(KEY_LOAD_LIBS);
}

bool TAMIProxy::FiniteSamples(double* samples, int count, const std::string& record,
                              const char* where, int column)
{
    const std::string nonFinite = gNonFiniteSample(samples, count);
    if (nonFinite.empty())
        return true;
    // No sample that is not a finite number reaches the host, as from the built-in chain.
    std::string why = (record.empty() ? LibraryName() : "the call record " + record) + " gave " +
                      nonFinite;
    if (column >= 0)
        why += " of impulse-response column " + std::to_string(column);
    why += std::string(where) + " handed back as zeros";
    Log().Log(LOG_ERROR, "%s", why.c_str());
    // The first reason is kept, as later failures are often consequences of it. Init clears it, so
    // a reason set by GetWave stays until the next Init.
    if (mFailure.empty())
        mFailure = why;
    // The whole range is cleared, not just the bad sample: one NaN in a column of 1000 samples
    // gives 1000 zeros.
    std::fill(samples, samples + count, 0.0);
    return false;
}

bool TAMIProxy::FiniteColumns(double* matrix, int rows, int aggressors, const std::string& record)
{
    bool finite = true;
    // FiniteSamples stands to the left of && so that it runs for each column; the other way round,
    // columns after the first bad one would keep their bad samples. Columns lie one after another:
    // with 100 rows, column 2 starts at sample 200. A null matrix or a row count of zero or less
    // checks nothing and counts as finite.
    for (int c = 0; matrix && rows > 0 && c <= aggressors; ++c)
        finite = FiniteSamples(matrix + std::size_t(c) * std::size_t(rows), rows, record,
                               "; the column is", c) &&
                 finite;
    return finite;
}

long TAMIProxy::CallUserGetWave(double* wave, int size, double* clockTimes, int clockEntries,
                                char** paramsOut)
{
    // A host that passes no clock array gets none made for it: the library then receives null too,
    // and the checks after the call are skipped.
    double* clocks = clockTimes ? mUserClocks.Prepare(clockTimes, size, clockEntries) : nullptr;
    long r = 0;
    {
        // The inner scope releases the call lock as soon as the library returns, before the
        // results are checked and logged.
        const auto calls = mUser.LockCalls();
        r = mUser.getWave(wave, size, clocks, paramsOut, mUserHandle);
    }
    if (!clocks)
        return r;
    const int64_t written = mUserClocks.GuardWritten();
    if (written >= 0) {
        const std::string text = LibraryName() + " wrote behind the " +
                                 std::to_string(mUserClocks.Entries()) +
                                 " entries of its clock_times array (at entry " +
                                 std::to_string(written) +
                                 "); AMI_GetWave fails and hands back no clock times";
        Log().Log(LOG_ERROR, "%s", text.c_str());
        // -1 ends a clock_times list, so the host sees an empty one. The return value 0 then makes
        // GetWave fail, because it accepts nothing but 1.
        clockTimes[0] = -1.0;
        return 0;
    }
    mUserClocks.CopyBack(clockTimes, clockEntries);
    // Surplus clock times do not fail the call: the library's own return value is still handed on.
    // The flag limits the warning to one until Init resets it.
    if (!mClocksDropped && mUserClocks.WroteBeyond(clockEntries)) {
        mClocksDropped = true;
        const std::string text = gFormat(
            "%s wrote more clock times for a block of %d samples than the %d entries that the "
            "host's clock_times holds (the bits the block starts + 1): the first %d go to the "
            "host, the others are dropped (the library decides more often than bit_time; warned "
            "once per AMI_Init)",
            LibraryName().c_str(), size, clockEntries, clockEntries);
        Log().Log(LOG_WARNING, "%s", text.c_str());
    }
    return r;
}

// Returns false so that callers can assign the answer straight to their result.
bool TAMIProxy::MissingFunction(const char* name) const
{
    const std::string text =
        "AMI library " + KeyValue(KEY_LOAD_LIBS) + " does not export " + name + "; the call fails";
    Log().Log(LOG_ERROR, MessageText(0), text.c_str());
    return false;
}

// A command that fails is logged, but nothing is returned, so its exit status alone does not
// change the result of Init or GetWave. These notice trouble when they load the record afterwards.
void TAMIProxy::RunScript(int key)
{
    const std::string command = Value(key);
    Log().Log(LOG_INFO, MessageText(10), command.c_str());
    std::string line = command;
#ifdef _WIN32
    // A batch file needs the command interpreter to run it: "run.bat" becomes "CMD /C run.bat".
    // The ending is compared in upper case, so its spelling does not matter.
    if (command.size() >= 4) {
        std::string tail = command.substr(command.size() - 4);
        strToUpper(tail);
        if (tail == ".BAT")
            line = "CMD /C " + command;
    }
#endif
    // Both flushes push out buffered text before the command starts, so that its output does not
    // land ahead of what was printed earlier.
    std::cout.flush();
    std::fflush(stdout);
    const int status = os::RunCommand(line);
    const std::string problem = ExitProblem(status);
    if (!problem.empty()) {
        const std::string text = "Command " + command + " (" + KeyName(key) + ") " + problem;
        Log().Log(LOG_ERROR, MessageText(0), text.c_str());
    }
}

void TAMIProxy::StripProxyEntries(const char* params)
{
    // The unstripped text is kept as well, since UserParams compares against it to see whether
    // stripping must be done again.
    mOriginalParams = params;
    mStripped = mOriginalParams;
    std::string failure;
    if (!gStripParamEntry(mStripped, PROXY_TYPE_KEY, failure))
        Log().Log(LOG_INFO, MessageText(0), failure.c_str());
    // A failed strip leaves the text unchanged, so the loop can go on with the remaining names.
    for (int k = 0; k < KEY_COUNT; ++k)
        if (!gStripParamEntry(mStripped, KEYS[k].name, failure))
            Log().Log(LOG_INFO, MessageText(0), failure.c_str());
}

char* TAMIProxy::UserParams(const char* hostParams)
{
    if (!hostParams)
        return nullptr;
    // Compares the characters, not the pointers, so a host that passes the same text from another
    // buffer causes no second strip.
    if (mOriginalParams != hostParams) {
        // A different text than at creation: strip it the same way.
        StripProxyEntries(hostParams);
    }
    // Copied anew for each call because the library gets a char* and may write into it; mStripped
    // stays untouched. The pointer returned holds until the next call of UserParams.
    mUserBuffer = mStripped;
    return &mUserBuffer[0];
}

// Three outcomes: a record without the text leaves the target alone, a recorded null sets it to
// null, and anything else points it at a copy held in the slot.
void TAMIProxy::ApplyText(const TRecordText& text, TextSlot slot, char** target)
{
    if (!text.found || !target)
        return;
    *target = text.isNull ? nullptr : HoldText(slot, text.text);
}

std::string TAMIProxy::ReadableRecord(const std::string& name, const std::string& lastWritten) const
{
    if (gFileExists(name))
        return name;
    Log().Log(LOG_ERROR, MessageText(22), name.c_str());
    Log().Log(LOG_INFO, MessageText(13), lastWritten.c_str());
    return lastWritten;
}

int TAMIProxy::Init(double* impulseMatrix, int rows, int aggressors, double sampleInterval,
                    double bitTime, char* paramsIn, char** paramsOut, char** msg)
{
    LogStage("AMI_Init");
    mHostClocks.Start(sampleInterval, bitTime);
    mFailure.clear();
    mClocksDropped = false;
    // GetWave takes its numbers from the same counter: if Init gets n, the GetWave after it gets n
    // + 1. The number is used up even when no file is named.
    const int n = mCallCounter++;
    const std::string saveName = ExchangeFile(KeyValue(KEY_INIT_SAVE), n);
    const std::string loadName = ExchangeFile(KeyValue(KEY_INIT_LOAD), n);
    // Held until the function returns, so the names stay locked while the user's command reads and
    // writes the files.
    const TFileNameLock exchange(ExchangeNames(saveName, loadName));

    // The host may pass null for either output. Local pointers then take their place, so the
    // library and the records have an address to work with; the texts loaded at the end go to the
    // host's own pointers alone.
    char* localOut = nullptr;
    char* localMsg = nullptr;
    char** out = paramsOut ? paramsOut : &localOut;
    char** message = msg ? msg : &localMsg;
    char* params = UserParams(paramsIn);
    const std::size_t count = impulseMatrix ? MatrixCount(rows, aggressors) : 0;

    bool result = !mLibraryFailed;
    if (!saveName.empty())
        result = SaveInitRecord(saveName, impulseMatrix, rows, aggressors, sampleInterval,
                                bitTime, params, out, message) && result;

    std::string lastWritten = saveName;
    if (mUser.IsLoaded() && !mUser.init)
        result = MissingFunction("AMI_Init");
    if (mUser.init) {
        LogCall("AMI_Init");
        long r = 0;
        {
            const auto calls = mUser.LockCalls();
            r = mUser.init(impulseMatrix, rows, aggressors, sampleInterval, bitTime, params, out,
                           &mUserHandle, message);
        }
        // Set whatever AMI_Init returned, so the destructor calls the close function after a
        // failed one too.
        mUserInitRan = true;
        // Noted before the samples are checked, so a bad return value takes precedence over a
        // non-finite sample as the reason reported.
        if (r != 1 && mFailure.empty())
            mFailure = LibraryName() + "'s AMI_Init returned " + std::to_string(r);
        result = result && r == 1;
        result = FiniteColumns(impulseMatrix, rows, aggressors, std::string()) && result;
        // The library's results go beside the save record when a command follows, otherwise beside
        // the load record. With "a.txt" to save and "b.txt" to load, that is "a.txtAPI" with a
        // command and "b.txtAPI" without.
        const std::string base = IsSet(KEY_INIT_CALL) ? saveName : loadName;
        if (!base.empty()) {
            lastWritten = base + "API";
            result = SaveInitRecord(lastWritten, impulseMatrix, rows, aggressors, sampleInterval,
                                    bitTime, params, out, message) && result;
        }
    }

    if (IsSet(KEY_INIT_CALL))
        RunScript(KEY_INIT_CALL);

    if (!loadName.empty()) {
        TRecordText outText, msgText;
        const std::string file = ReadableRecord(loadName, lastWritten);
        // What is loaded replaces the library's results in the host's matrix, so the samples are
        // checked a second time, now with the record named as their source. ReadableRecord falls
        // back to the last record written when the load file does not exist.
        result = LoadInitRecord(file, impulseMatrix, count, outText, msgText) && result;
        result = FiniteColumns(impulseMatrix, rows, aggressors, file) && result;
        ApplyText(outText, SLOT_INIT_OUT, paramsOut);
        ApplyText(msgText, SLOT_MSG, msg);
    }
    return result ? 1 : 0;
}

int TAMIProxy::GetWave(double* wave, int size, double* clockTimes, char** paramsOut)
{
    LogStage("AMI_GetWave");
    const int n = mCallCounter++;
    const std::string saveName = ExchangeFile(KeyValue(KEY_GWAV_SAVE), n);
    const std::string loadName = ExchangeFile(KeyValue(KEY_GWAV_LOAD), n);
    const TFileNameLock exchange(ExchangeNames(saveName, loadName));

    char* localOut = nullptr;
    char** out = paramsOut ? paramsOut : &localOut;
    // A null wave or a negative size counts as no samples for the records and checks.
    const int count = wave ? std::max(size, 0) : 0;
    // The host's clock array: what the records read and write of it.
    const int clockEntries = mHostClocks.Next(size);

    bool result = !mLibraryFailed;
    if (!saveName.empty())
        result = SaveGetWaveRecord(saveName, wave, count, clockTimes, clockEntries, out) && result;

    std::string lastWritten = saveName;
    if (mUser.IsLoaded() && !mUser.getWave)
        result = MissingFunction("AMI_GetWave");
    // The user's GetWave needs the instance its AMI_Init made.
    if (mUser.getWave && (mUserInitRan || !mUser.init)) {
        LogCall("AMI_GetWave");
        const long r = CallUserGetWave(wave, size, clockTimes, clockEntries, out);
        result = result && r == 1;
        result = FiniteSamples(wave, count, std::string(), "; the block is") && result;
        // Same choice of name as in Init.
        const std::string base = IsSet(KEY_GWAV_CALL) ? saveName : loadName;
        if (!base.empty()) {
            lastWritten = base + "API";
            result =
                SaveGetWaveRecord(lastWritten, wave, count, clockTimes, clockEntries, out) && result;
        }
    }

    if (IsSet(KEY_GWAV_CALL))
        RunScript(KEY_GWAV_CALL);

    if (!loadName.empty()) {
        TRecordText outText;
        const std::string file = ReadableRecord(loadName, lastWritten);
        result = LoadGetWaveRecord(file, wave, std::size_t(count), clockTimes,
                                   std::size_t(clockEntries), outText) &&
                 result;
        result = FiniteSamples(wave, count, file, "; the block is") && result;
        ApplyText(outText, SLOT_GETWAVE_OUT, paramsOut);
    }
    return result ? 1 : 0;
}

void TAMIProxy::Resolve(double bitTime, char* paramsIn, char** paramsOut)
{
    LogStage("AMI_Resolve");
    // These names carry no call number, so each Resolve uses the same files. The function returns
    // nothing, so failures of its steps are not reported to the host.
    const std::string saveName = KeyValue(KEY_RSOV_SAVE);
    const std::string loadName = KeyValue(KEY_RSOV_LOAD);
    const TFileNameLock exchange(ExchangeNames(saveName, loadName));
    char* localOut = nullptr;
    char** out = paramsOut ? paramsOut : &localOut;

    if (!saveName.empty())
        SaveResolveRecord(saveName, bitTime, paramsIn, out);

    std::string lastWritten = saveName;
    if (mUser.resolve) {
        LogCall("AMI_Resolve");
        {
            const auto calls = mUser.LockCalls();
            mUser.resolve(bitTime, paramsIn, out);
        }
        // The library's pointer is remembered before a loaded text can replace it in *paramsOut;
        // Resolve_Close needs it to give the library back its own memory. The old copy's address
        // is dropped so that it cannot match a later pointer.
        mUserResolveText = *out;
        mHeldResolveText = nullptr;
        // Unlike in Init, without a command the results are written under the load name itself,
        // and the load step below reads them back. With a command they go to the save name plus
        // "API", or nowhere when no save name is set.
        const std::string name = IsSet(KEY_RSOV_CALL) ? (saveName.empty() ? "" : saveName + "API")
                                                      : loadName;
        if (!name.empty()) {
            lastWritten = name;
            SaveResolveRecord(name, bitTime, paramsIn, out);
        }
    }

    if (IsSet(KEY_RSOV_CALL))
        RunScript(KEY_RSOV_CALL);

    if (!loadName.empty()) {
        TRecordText outText;
        double recordedBitTime = 0.0;
        const std::string file = ReadableRecord(loadName, lastWritten);
        LoadResolveRecord(file, &recordedBitTime, outText);
        if (outText.found && paramsOut) {
            ApplyText(outText, SLOT_RESOLVE_OUT, paramsOut);
            // Marks the pointer the host now holds as the proxy's copy, which Resolve_Close
            // recognises by its address.
            mHeldResolveText = *paramsOut;
        }
    }
}

void TAMIProxy::Resolve_Close(void* pointer)
{
    LogStage("AMI_Resolve_Close");
    // The user library gets back its own text, never the proxy's copy.
    const bool ours = pointer && pointer == mHeldResolveText;
    // If the library returned U and the host was given copy H, closing H passes U to the library.
    // Without a copy the host holds U itself, and it is passed on unchanged.
    void* userPointer = ours ? mUserResolveText : pointer;
    if (mUser.resolveClose) {
        LogCall("AMI_Resolve_Close");
        const auto calls = mUser.LockCalls();
        mUser.resolveClose(userPointer);
    }
    // Both pointers are forgotten once closed, so a later close does not match a text that is
    // already gone.
    if (userPointer == mUserResolveText)
        mUserResolveText = nullptr;
    if (ours)
        mHeldResolveText = nullptr;
    if (IsSet(KEY_RCOL_CALL))
        RunScript(KEY_RCOL_CALL);
}

}  // namespace ORV
