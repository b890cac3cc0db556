#include "ami/model/TInstanceFactory.h"

#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "ami/model/TAMIInterface.h"
#include "ami/model/LastInstanceHooks.h"
#include "ami/model/TAMIModel.h"
#include "ami/model/TProxyFactory.h"
#include "ami/param/TAMIParam.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"
#include "variants/OlderBuild.h"

namespace ORV {

// An instance with the lock of the calls working on it. Recursive: a proxy whose user library is
// this library calls in again on its own thread.
struct TInstanceSlot {
    explicit TInstanceSlot(TAMIInterface* made) : instance(made) {}
    std::recursive_mutex calls;
    TAMIInterface* instance;  // null once closed (read and written with calls held)
};

namespace {

const char* const KEY_PROXY_TYPE = "IBISAMI_PROXY_TYPE";
const char* const VERSION_TEXT = OLDER_BUILD ? "V1.10" : "V1.20";
// The older build names every proxy so and leaves the built-in model unnamed.
const char* const OLDER_PROXY_NAME = "OrvaneProxy";
const char* const OS_TYPE = "Linux64";

// Every instance created and not closed since, by handle, and the current instance; the lock is
// held only to look them up or change them, never across a call on an instance.
std::mutex gInstancesLock;
std::map<const void*, std::shared_ptr<TInstanceSlot>> gLive;
std::weak_ptr<TInstanceSlot> gCurrent;

// The log capture of the AMI_Init call running on this thread (null outside one).
thread_local TInitLog* tInitLog = nullptr;

// The text of this thread's last failed creation.
thread_local std::vector<char> tFailureSlot;

std::string Dashes()
{
    return std::string(73, '-');
}

// Deletes the instance; whatever its destructor throws is dropped.
void DeleteQuietly(TAMIInterface* instance)
{
    try {
        delete instance;
    } catch (TException* e) {
        delete e;
    } catch (...) {
    }
}

}  // namespace

std::string gModelNameOf(const std::string& paramsIn)
{
    if (paramsIn.size() < 2)
        return std::string();
    const std::size_t open = paramsIn.find('(', 1);
    std::string name = paramsIn.substr(1, open == std::string::npos ? std::string::npos : open - 1);
    const char* const set = " \n\r\t";
    const std::size_t end = name.find_last_not_of(set);
    if (end == std::string::npos)
        return std::string();
    name.erase(end + 1);
    name.erase(0, name.find_first_not_of(set));
    return name;
}

TInitLog::TInitLog()
    : mOuter(tInitLog), mOuterStream(TLogger::Instance().SecondStream())
{
    tInitLog = this;
}

TInitLog::~TInitLog()
{
    TLogger::Instance().SetSecondStream(mOuterStream);
    tInitLog = mOuter;
}

void gAttachCapture(bool empty)
{
    TInitLog* log = tInitLog;
    if (!log)
        return;
    if (empty) {
        log->mText.str(std::string());
        log->mText.clear();
    }
    TLogger::Instance().SetSecondStream(&log->mText);
}

void gDetachCapture()
{
    if (TInitLog* log = tInitLog)
        TLogger::Instance().SetSecondStream(log->mOuterStream);
}

bool gCaptureAttached()
{
    TInitLog* log = tInitLog;
    return log && TLogger::Instance().SecondStream() == &log->mText;
}

std::string gCapturedText()
{
    TInitLog* log = tInitLog;
    return log ? log->mText.str() : std::string();
}

TInstanceCall::~TInstanceCall()
{
    Release();
}

bool TInstanceCall::Hold(const std::shared_ptr<TInstanceSlot>& slot)
{
    Release();
    if (!slot)
        return false;
    slot->calls.lock();
    if (!slot->instance) {
        // Closed while this call waited for it.
        slot->calls.unlock();
        return false;
    }
    mSlot = slot;
    return true;
}

void TInstanceCall::Release()
{
    if (mSlot) {
        mSlot->calls.unlock();
        mSlot.reset();
    }
}

bool TInstanceCall::Enter(const void* handle)
{
    std::shared_ptr<TInstanceSlot> slot;
    if (handle) {
        std::lock_guard<std::mutex> lock(gInstancesLock);
        const auto it = gLive.find(handle);
        if (it != gLive.end())
            slot = it->second;
    }
    return Hold(slot);
}

bool TInstanceCall::EnterCurrent()
{
    std::shared_ptr<TInstanceSlot> slot;
    {
        std::lock_guard<std::mutex> lock(gInstancesLock);
        slot = gCurrent.lock();
    }
    return Hold(slot);
}

TAMIInterface* TInstanceCall::Get() const
{
    return mSlot ? mSlot->instance : nullptr;
}

void TInstanceCall::Close()
{
    TAMIInterface* const instance = Get();
    if (!instance)
        return;
    {
        std::lock_guard<std::mutex> lock(gInstancesLock);
        gLive.erase(instance);
        gCurrent.reset();
    }
    mSlot->instance = nullptr;
    DeleteQuietly(instance);
    Release();
    gInstanceClosed();
}

char* gHoldFailureText(const std::string& text)
{
    std::vector<char>& slot = tFailureSlot;
    slot.assign(text.begin(), text.end());
    slot.push_back('\0');
    return slot.data();
}

void gPrintBanner(std::ostream& out, const TAMIInterface& instance, bool proxy)
{
    const std::string version =
        std::string("Version: ") + VERSION_TEXT + " (Built " + __DATE__ + " " + __TIME__ + ")";
    const std::string system = std::string("OS Type: ") + OS_TYPE;
    std::vector<std::string> lines;
    if (proxy)
        lines = {" ",
                 "------------------------------  OrvaneProxy ------------------------------",
                 "Purpose: An IBIS AMI proxy model for delegating or script based AMI models",
                 version,
                 system,
                 Dashes(),
                 instance.LibraryText(),
                 " "};
    else
        lines = {" ",
                 "------------------------------  OrvaneModel ------------------------------",
                 " ",
                 "Purpose: A Orvane Spec. IBIS AMI model for channel analysis",
                 version,
                 system,
                 Dashes(),
                 instance.LibraryText(),
                 " "};
    for (const std::string& line : lines) {
        if (line.empty())
            break;
        out << line << std::endl;
    }
}

TAMIInterface* gCreateInstance(const char* paramsIn, double sampleInterval, double bitTime,
                               TInstanceCall& call)
{
    TLogger& log = TLogger::Instance();
    log.SetConsoleOutput(true);
    // The older build does not capture the log of instance creation.
    if constexpr (!OLDER_BUILD)
        gAttachCapture(true);

    if (!paramsIn)
        ORV_THROW("AMI_parameters_in is null.");
    const std::string text = paramsIn;
    if (text.empty())
        ORV_THROW("Empty AMI parameter string.");
    if constexpr (!OLDER_BUILD) {
        const std::string unbalanced = TAMIParam::Unbalanced(text);
        if (!unbalanced.empty())
            log.Log(LOG_WARNING,
                    "AMI parameter string does not balance: %s; settings may be dropped.",
                    unbalanced.c_str());
    }
    const std::string name = OLDER_BUILD ? std::string() : gModelNameOf(text);

    TAMIParam tree;
    tree.Parse(text);
    TAMIInterface* instance = nullptr;
    bool proxy = false;
    if (tree.FindParam(KEY_PROXY_TYPE, TAMIParam::TYPE_STRING)) {
        if (TProxyCreator creator = gProxyCreator()) {
            instance = creator(OLDER_BUILD ? std::string(OLDER_PROXY_NAME) : name);
            proxy = instance != nullptr;
        } else {
            log.Log(LOG_WARNING, "No proxy model in this build; %s is built as the built-in model.",
                    name.c_str());
        }
    }
    if (!instance)
        instance = TAMIModel::BuildModel(tree, name, sampleInterval, bitTime);

    // Current from here on, and held by this call until its AMI_Init is done.
    std::shared_ptr<TInstanceSlot> slot;
    try {
        slot = std::make_shared<TInstanceSlot>(instance);
    } catch (...) {
        DeleteQuietly(instance);
        throw;
    }
    call.Hold(slot);
    {
        std::lock_guard<std::mutex> lock(gInstancesLock);
        gCurrent = slot;
    }
    try {
        instance->Configure(paramsIn, tree);
        // The banner's lines stay together on the console.
        std::ostringstream banner;
        gPrintBanner(banner, *instance, proxy);
        log.WriteStdout(banner.str());
        std::lock_guard<std::mutex> lock(gInstancesLock);
        gLive[instance] = slot;
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(gInstancesLock);
            if (gCurrent.lock() == slot)
                gCurrent.reset();
        }
        slot->instance = nullptr;
        DeleteQuietly(instance);
        call.Release();
        throw;
    }
    gInstanceOpened();
    return instance;
}

int gInitInstance(TAMIInterface& instance, double* impulseMatrix, int rows, int aggressors,
                  double sampleInterval, double bitTime, char* paramsIn, char** paramsOut,
                  char** msg)
{
    // The instance's own message (a proxy's user library may set one) is copied at once: the
    // slot that may hold it is written again below.
    char* own = nullptr;
    const int result = instance.Init(impulseMatrix, rows, aggressors, sampleInterval, bitTime,
                                     paramsIn, paramsOut, &own);
    const std::string ownText = own ? own : "";
    if constexpr (OLDER_BUILD) {
        // Only the message Init itself gave.
        if (msg)
            *msg = instance.HoldText(TAMIInterface::SLOT_MSG, ownText);
        return result;
    }
    // The text of this instance's creation and first initialisation, then its own message.
    if (gCaptureAttached())
        instance.SetCapturedText(gCapturedText());
    if (msg) {
        std::string text = instance.CapturedText();
        if (!text.empty() && !ownText.empty() && text.back() != '\n')
            text += '\n';
        *msg = instance.HoldText(TAMIInterface::SLOT_MSG, text + ownText);
    }
    gDetachCapture();
    return result;
}

}  // namespace ORV
