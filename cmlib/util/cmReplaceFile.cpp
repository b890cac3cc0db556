/*
 * Passes path and callback unchanged to gReplaceFile and returns its result.
 */
#include "cmlib/util/cmReplaceFile.h"

#include "foundation/FileUtil.h"

namespace ORV {

bool cmReplaceFile(const std::string& path, const std::function<bool(const std::string&)>& write)
{
    return gReplaceFile(path, write);
}

} // namespace ORV
