// Root of the configuration-object family.
#pragma once

#include <cstdint>
#include <ostream>

namespace ORV {

class TObject {
public:
    enum { CLASS_ID = 1 };

    virtual ~TObject() = default;
    // Returns its argument unchanged.
    virtual int32_t EchoInt(int32_t value);
    // Class identifier: 1 here, 9 for TCfgObject and everything derived from it.
    virtual int ClassId() const;
    // True when id is this object's class identifier or that of a base class.
    virtual bool IsA(int id) const;
    // Writes the object to the stream; writes nothing here.
    virtual void Print(std::ostream& os) const;
};

// Calls obj.Print(os) and returns os.
std::ostream& operator<<(std::ostream& os, const TObject& obj);

}  // namespace ORV
