// A fresh temporary folder per test, removed with its files.
#pragma once

#include "common/TempDir.h"

namespace ORV {
namespace dsptest {

using TTempDir = orvtest::TempDir;

}  // namespace dsptest
}  // namespace ORV
