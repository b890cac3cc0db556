// The shared child-process runner under the name the ami tests use.
#pragma once

#include "ami/TempDir.h"
#include "common/ChildProcess.h"
