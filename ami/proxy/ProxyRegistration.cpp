// The proxy joins instance creation.
#include "ami/model/TProxyFactory.h"
#include "ami/proxy/TAMIProxy.h"

namespace ORV {
namespace {

TAMIInterface* CreateProxy(const std::string& modelName)
{
    return new TAMIProxy(modelName);
}

}  // namespace
}  // namespace ORV

ORV_REGISTER_PROXY(ORV::CreateProxy);
