// The shared temporary directory under the name the ami tests use.
#pragma once

#include "common/TempDir.h"

namespace orvtest {

using TTempDir = TempDir;

}  // namespace orvtest
