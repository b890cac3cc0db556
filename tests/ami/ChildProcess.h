// The shared child-process runner under the name the ami tests use.
#pragma once

#include "common/ChildProcess.h"
