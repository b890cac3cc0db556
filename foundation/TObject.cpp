/*
 * Supplies the root defaults, with stream output going through the virtual Print so that derived
 * classes change it by overriding.
 */
#include "foundation/TObject.h"

namespace ORV {

int32_t TObject::EchoInt(int32_t value) { return value; }

int TObject::ClassId() const { return CLASS_ID; }

bool TObject::IsA(int id) const { return id == CLASS_ID; }

void TObject::Print(std::ostream&) const {}

std::ostream& operator<<(std::ostream& os, const TObject& obj)
{
    obj.Print(os);
    return os;
}

}  // namespace ORV
