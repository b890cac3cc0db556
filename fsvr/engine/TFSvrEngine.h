// The solver engine's singleton: an object without data, made at load, living as long as this
// copy of the library; the engine's operations are free "fsvr" functions that reach the
// records through sFSvrDat.
#pragma once

namespace ORV {

class TFSvrEngine {
public:
    virtual ~TFSvrEngine();
};

// The singleton (made when the library is loaded).
TFSvrEngine* fsvrEngine();

}  // namespace ORV
