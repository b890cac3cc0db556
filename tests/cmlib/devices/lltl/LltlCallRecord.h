// A call record of one lltlN instance of its own (see LineCallRecord.h).
#pragma once

#include "cmlib/devices/lltl/lltlLine.h"
#include "cmlib/lines/LineCallRecord.h"

namespace lltlfix {

class TLineCall : public linefix::TLineCall {
public:
    TLineCall(int n, const std::string& file, const std::string& model, double lengthMetres)
        : linefix::TLineCall("lltl", n, file, model, lengthMetres)
    {
    }
    ORV::LosslessLine* Line() const { return static_cast<ORV::LosslessLine*>(Record()); }
};

} // namespace lltlfix
