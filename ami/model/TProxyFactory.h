// Hook through which the proxy model joins instance creation.
//
// The proxy's .cpp registers its creator with one line at namespace scope:
//   ORV_REGISTER_PROXY(MyCreateProxy);
// where MyCreateProxy has the signature of TProxyCreator. Creation calls it when the parameter
// "IBISAMI_PROXY_TYPE" is present; without a registered creator it logs that and builds the
// built-in model.
#pragma once

#include <string>

namespace ORV {

class TAMIInterface;

// Creates a proxy instance for the model name; may throw (creation then fails).
typedef TAMIInterface* (*TProxyCreator)(const std::string& modelName);

void gSetProxyCreator(TProxyCreator creator);
TProxyCreator gProxyCreator();

struct TProxyRegistrar {
    explicit TProxyRegistrar(TProxyCreator creator) { gSetProxyCreator(creator); }
};

}  // namespace ORV

#define ORV_REGISTER_PROXY(creator) \
    static const ::ORV::TProxyRegistrar orvProxyRegistrar_(&(creator))
