// The real simulator in the benchmark's process: libngspice with the deliverable registered as
// its code-model library by "codemodel", output silenced, decks run one at a time.
#pragma once

#include <ngspice/sharedspice.h>

#include "foundation/os/OsDynLib.h"

#include <string>
#include <vector>

namespace orvbench {

class TNgspiceSession {
public:
    static TNgspiceSession& Instance()
    {
        static TNgspiceSession* s = new TNgspiceSession;  // the simulator stays loaded
        return *s;
    }
    bool Ready() const { return mLib && mCommand && mCirc && mVec; }
    bool Send(std::string c) { return mCommand(&c[0]) == 0; }
    // Runs the deck; the number of points of the vector, 0 on failure.
    int Run(std::vector<std::string> lines, const std::string& vector)
    {
        std::vector<char*> argv;
        for (std::string& l : lines)
            argv.push_back(&l[0]);
        argv.push_back(nullptr);
        if (mCirc(argv.data()) != 0 || !Send("run"))
            return 0;
        std::string name = vector;
        pvector_info v = mVec(&name[0]);
        int points = v ? v->v_length : 0;
        Send("remcirc");
        Send("destroy all");
        return points;
    }

private:
    typedef int (*InitFn)(SendChar*, SendStat*, ControlledExit*, SendData*, SendInitData*,
                          BGThreadRunning*, void*);
    typedef int (*CommandFn)(char*);
    typedef int (*CircFn)(char**);
    typedef pvector_info (*VecInfoFn)(char*);

    static int quiet(char*, int, void*) { return 0; }
    static int stay(int status, NG_BOOL, NG_BOOL, int, void*) { return status; }

    TNgspiceSession()
    {
        mLib = ORV::os::DlOpen("libngspice.so.0");
        if (!mLib)
            return;
        auto init = reinterpret_cast<InitFn>(ORV::os::DlSym(mLib, "ngSpice_Init"));
        mCommand = reinterpret_cast<CommandFn>(ORV::os::DlSym(mLib, "ngSpice_Command"));
        mCirc = reinterpret_cast<CircFn>(ORV::os::DlSym(mLib, "ngSpice_Circ"));
        mVec = reinterpret_cast<VecInfoFn>(ORV::os::DlSym(mLib, "ngGet_Vec_Info"));
        if (!init || !Ready())
            return;
        init(quiet, nullptr, stay, nullptr, nullptr, nullptr, nullptr);
        Send(std::string("codemodel ") + ORV_LIBRARY_PATH);
    }

    void* mLib = nullptr;
    CommandFn mCommand = nullptr;
    CircFn mCirc = nullptr;
    VecInfoFn mVec = nullptr;
};

} // namespace orvbench
