// The composite formatter: an ordered list of child formatters in wire order, read and written
// one after the other over consecutive pieces of the view. The children are not owned: they are
// members of the derived class (or heap objects it owns), registered with addFormatter. The list
// of a frame's usual handful of parts lies inside the formatter: every telegram sent or received
// builds several frames, and a list on the heap cost each of them a few allocations.
#pragma once

#include "knx/AbstractFormatter.h"

#include <boost/container/small_vector.hpp>

namespace vormek::knx {

class Formatter : public AbstractFormatter
{
public:
    int size() const override;
    bool isValid() const override;
    // Each child sees everything from its start to the end of this view and runs its own hooks
    // around its read or write; the results are summed.
    int read(const Buffer& view) override;
    int write(const Buffer& view) override;

    void addFormatter(AbstractFormatter* child);
    // Removes every occurrence of the child, keeping the order of the others.
    void removeFormatter(AbstractFormatter* child);

    Formatter() = default;
    // The child list points at members of this very object, so a copy would point at the
    // source's members: composites are not copyable.
    Formatter(const Formatter&) = delete;
    Formatter& operator=(const Formatter&) = delete;

protected:
    using Children = boost::container::small_vector<AbstractFormatter*, 8>;

    const Children& children() const { return _children; }

private:
    Children _children;
};

}  // namespace vormek::knx
