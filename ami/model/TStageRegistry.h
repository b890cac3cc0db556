// The registry of stage classes that a model chain may name.
//
// Each stage .cpp registers its class with one line at namespace scope, naming the stage:
//   ORV_REGISTER_STAGE(TCTLE, "CTLE");
// (a class that names itself may leave the name out). The class needs a constructor without
// arguments (the prototype constructor); a stage on the frame TStage<T> takes its name from
// its registration. Nothing is
// constructed at load time: the first look-up creates one prototype of every registered class,
// in the fixed order AFE, PTH, AGC, DSP, VCO, FFE, DFE, SPICE, CTLE, FFEOPT (other names after
// these, in registration order); they are only read afterwards (by any number of threads) and
// destroyed when the library is unloaded.
#pragma once

#include <string>
#include <vector>

namespace ORV {

class TSubStage;

typedef TSubStage* (*TStageFactory)();

class TStageRegistry {
public:
    // Adds a factory of prototypes with the stage name it was registered under (null: none);
    // called by ORV_REGISTER_STAGE at load time.
    static void AddFactory(TStageFactory factory, const char* name = nullptr);
    // The name factory was registered under, or "".
    static std::string NameOf(TStageFactory factory);
    // The prototypes, one per factory, in order (made at the first call).
    static const std::vector<TSubStage*>& Prototypes();
    // First prototype whose stage name equals name exactly, or null.
    static TSubStage* FindPrototype(const std::string& name);
    // The fixed order of the known stage names.
    static const std::vector<std::string>& KnownOrder();

    template <class T>
    static TSubStage* Make()
    {
        return new T();
    }
};

// Registers a factory at load time.
struct TStageRegistrar {
    TStageRegistrar(TStageFactory factory, const char* name)
    {
        TStageRegistry::AddFactory(factory, name);
    }
};

}  // namespace ORV

#define ORV_STAGE_CONCAT_(a, b) a##b
#define ORV_STAGE_CONCAT(a, b) ORV_STAGE_CONCAT_(a, b)
#define ORV_REGISTER_STAGE(...) ORV_REGISTER_STAGE_(__VA_ARGS__, nullptr, ~)
#define ORV_REGISTER_STAGE_(StageClass, name, ...)                                              \
    static const ::ORV::TStageRegistrar ORV_STAGE_CONCAT(orvStageRegistrar_, __LINE__)(         \
        &::ORV::TStageRegistry::Make<StageClass>, name)
