#include "ami/model/TInstanceFactory.h"

#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "ami/model/TAMIInterface.h"
#include "ami/model/TInitLog.h"
#include "ami/model/LastInstanceHooks.h"
#include "ami/model/TAMIModel.h"
#include "ami/model/TProxyFactory.h"
#include "ami/param/TAMIParam.h"
#include "foundation/Number.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"
#include "variants/model/OlderInstances.h"
#include "variants/msg/OlderLogCapture.h"

namespace ORV {

// An instance with the lock of the calls working on it, its handle and what it was made from.
// The handle stays when AMI_Init makes the instance anew. Recursive: a proxy whose user library is
// this library calls in again on its own thread.
struct TInstanceSlot {
    TInstanceSlot(TAMIInterface* made, const void* id) : handle(id), instance(made) {}
    std::recursive_mutex calls;
    const void* const handle;
    // Read and written with calls held.
    TAMIInterface* instance;  // null once closed
    std::string paramsIn;
    double sampleInterval = 0.0;
    double bitTime = 0.0;
};

namespace {

const char* const KEY_PROXY_TYPE = "IBISAMI_PROXY_TYPE";
const char* const VERSION_TEXT = OLDER_INSTANCES ? OLDER_VERSION_TEXT : "V1.20";
const char* const OS_TYPE = "Linux64";

// Every instance created and not closed since, by handle, and the current instance; the lock is
// held only to look them up or change them, never across a call on an instance.
std::mutex gInstancesLock;
std::map<const void*, std::shared_ptr<TInstanceSlot>> gLive;
std::weak_ptr<TInstanceSlot> gCurrent;
// Handles made so far (under gInstancesLock).
std::uint64_t gHandlesMade = 0;

// A handle that no instance of the process had before: a closed instance's handle never names a
// later one, as its address might. The count of handles made, through a one-to-one scramble (an
// odd factor, then a key of this process's layout), so that small numbers and pointers, what an
// uninitialised variable holds, are hardly ever one; never null.
const void* NewHandle()
{
    const std::uint64_t key = std::uint64_t(reinterpret_cast<std::uintptr_t>(&gLive));
    std::uint64_t id = 0;
    do {
        std::lock_guard<std::mutex> lock(gInstancesLock);
        id = (++gHandlesMade * 0x9E3779B97F4A7C15ull) ^ key;
    } while (id == 0);
    return reinterpret_cast<const void*>(std::uintptr_t(id));
}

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

void* TInstanceCall::Handle() const
{
    return mSlot ? const_cast<void*>(mSlot->handle) : nullptr;
}

void TInstanceCall::Close()
{
    TAMIInterface* const instance = Get();
    if (!instance)
        return;
    {
        std::lock_guard<std::mutex> lock(gInstancesLock);
        gLive.erase(mSlot->handle);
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

std::string gNoInstanceText(const void* handle)
{
    if (!handle)
        return "is null: it names no instance of this library";
    return gFormat("%p names no instance of this library (none that its AMI_Init made, or one "
                   "closed since)",
                   handle);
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

TAMIInterface* TInstanceCall::Make(const char* paramsIn, double sampleInterval, double bitTime,
                                   TInstanceCall& call, std::shared_ptr<TInstanceSlot> slot,
                                   const std::string& why)
{
    TLogger& log = TLogger::Instance();
    log.SetConsoleOutput(true);
    if constexpr (!OLDER_NO_LOG_CAPTURE)
        gAttachCapture(true);
    if (!why.empty())
        log.Log(LOG_INFO, "%s", why.c_str());

    if (!paramsIn)
        ORV_THROW("AMI_parameters_in is null.");
    const std::string text = paramsIn;
    if (text.empty())
        ORV_THROW("Empty AMI parameter string.");
    if constexpr (!OLDER_INSTANCES) {
        const std::string unbalanced = TAMIParam::Unbalanced(text);
        if (!unbalanced.empty())
            log.Log(LOG_WARNING,
                    "AMI parameter string does not balance: %s; settings may be dropped.",
                    unbalanced.c_str());
    }
    const std::string name = OLDER_INSTANCES ? std::string() : gModelNameOf(text);

    TAMIParam tree;
    tree.Parse(text);
    TAMIInterface* instance = nullptr;
    bool proxy = false;
    if (tree.FindParam(KEY_PROXY_TYPE, TAMIParam::TYPE_STRING)) {
        if (TProxyCreator creator = gProxyCreator()) {
            instance = creator(OLDER_INSTANCES ? std::string(OLDER_PROXY_NAME) : name);
            proxy = instance != nullptr;
        } else {
            log.Log(LOG_WARNING, "No proxy model in this build; %s is built as the built-in model.",
                    name.c_str());
        }
    }
    if (!instance)
        instance = TAMIModel::BuildModel(tree, name, sampleInterval, bitTime);

    // Current from here on, and held by this call until its AMI_Init is done.
    TAMIInterface* const before = slot ? slot->instance : nullptr;
    std::weak_ptr<TInstanceSlot> current;
    try {
        if (!slot) {
            slot = std::make_shared<TInstanceSlot>(instance, NewHandle());
            call.Hold(slot);
        }
    } catch (...) {
        DeleteQuietly(instance);
        throw;
    }
    slot->instance = instance;
    {
        std::lock_guard<std::mutex> lock(gInstancesLock);
        current = gCurrent;
        gCurrent = slot;
    }
    try {
        instance->Configure(paramsIn, tree);
        // The banner's lines stay together on the console.
        std::ostringstream banner;
        gPrintBanner(banner, *instance, proxy);
        log.WriteStdout(banner.str());
        slot->paramsIn = text;
        slot->sampleInterval = sampleInterval;
        slot->bitTime = bitTime;
        std::lock_guard<std::mutex> lock(gInstancesLock);
        gLive[slot->handle] = slot;
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(gInstancesLock);
            if (gCurrent.lock() == slot)
                gCurrent = before ? current : std::weak_ptr<TInstanceSlot>();
        }
        slot->instance = before;
        DeleteQuietly(instance);
        if (!before)
            call.Release();
        throw;
    }
    return instance;
}

namespace {

// What AMI_Init's arguments change against those the instance was made from; empty when none.
std::string Changes(const TInstanceSlot& slot, const char* paramsIn, double sampleInterval,
                    double bitTime)
{
    std::string changed;
    const auto add = [&changed](const char* what) {
        changed += (changed.empty() ? "" : ", ") + std::string(what);
    };
    if (!paramsIn || slot.paramsIn != paramsIn)
        add("AMI_parameters_in");
    // Bit for bit: a value that is not a number is never the same.
    if (!(slot.sampleInterval == sampleInterval))
        add("sample_interval");
    if (!(slot.bitTime == bitTime))
        add("bit_time");
    return changed;
}

}  // namespace

TAMIInterface* gCreateInstance(const char* paramsIn, double sampleInterval, double bitTime,
                               TInstanceCall& call)
{
    TAMIInterface* const instance =
        TInstanceCall::Make(paramsIn, sampleInterval, bitTime, call, nullptr, std::string());
    gInstanceOpened();
    return instance;
}

TAMIInterface* gRenewInstance(const char* paramsIn, double sampleInterval, double bitTime,
                              TInstanceCall& call)
{
    const std::shared_ptr<TInstanceSlot> slot = call.mSlot;
    if (!slot || !slot->instance)
        return nullptr;
    const std::string changed = Changes(*slot, paramsIn, sampleInterval, bitTime);
    if (changed.empty())
        return slot->instance;
    TAMIInterface* const old = slot->instance;
    TAMIInterface* const made = TInstanceCall::Make(
        paramsIn, sampleInterval, bitTime, call, slot,
        "AMI_Init again with another " + changed + ": the instance is made anew.");
    DeleteQuietly(old);
    return made;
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
    if constexpr (OLDER_NO_LOG_CAPTURE) {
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
