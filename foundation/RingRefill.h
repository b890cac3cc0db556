// Puts entries kept in a vector back in a circular buffer, oldest first, keeping its capacity
// (no allocation): a state saved and restored around a pass that may be undone.
#pragma once

#include <vector>

#include <boost/circular_buffer.hpp>

namespace ORV {

template <class T>
void gRefill(boost::circular_buffer<T>& buf, const std::vector<T>& kept)
{
    buf.clear();
    for (const T& v : kept)
        buf.push_back(v);
}

}  // namespace ORV
