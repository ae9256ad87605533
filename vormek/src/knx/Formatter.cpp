/*
 * Runs a composite's children in registration order over consecutive slices of one view, each
 * child seeing everything from the current position to the end. size sums the children's sizes and
 * isValid demands every child valid, so a composite without children has size 0 and is valid. read
 * and write wrap each child's call in that child's hooks, then advance by the count it reported
 * and return the sum of those counts.
 */
#include "knx/Formatter.h"

#include <Poco/Exception.h>

#include <algorithm>

namespace vormek::knx {

namespace {

// Moves the walk past what one child consumed. A child's own index tests keep that within the
// view; the test here only guards the walk against a child that misreports its count.
void advance(unsigned char*& position, unsigned int& remaining, int count)
{
    // A negative count, or one beyond what is left, throws "Invalid Buffer"; children handled
    // before it keep the values they already took.
    if (count < 0 || static_cast<unsigned int>(count) > remaining)
        throw Poco::Exception("Invalid Buffer");
    // A view without data keeps a null position, and only the count of bytes left shrinks.
    if (position != nullptr)
        position += count;
    remaining -= static_cast<unsigned int>(count);
}

}  // namespace

int Formatter::size() const
{
    int total = 0;
    for (const AbstractFormatter* child : _children)
        total += child->size();
    return total;
}

bool Formatter::isValid() const
{
    return std::all_of(_children.begin(), _children.end(),
                       [](const AbstractFormatter* child) { return child->isValid(); });
}

int Formatter::read(const Buffer& view)
{
    unsigned char* position = view.getData();
    unsigned int remaining = view.getLength();
    int total = 0;
    for (AbstractFormatter* child : _children) {
        const Buffer part(position, remaining);
        child->beforeRead();
        const int consumed = child->read(part);
        child->afterRead();
        advance(position, remaining, consumed);
        total += consumed;
    }
    return total;
}

int Formatter::write(const Buffer& view)
{
    unsigned char* position = view.getData();
    unsigned int remaining = view.getLength();
    int total = 0;
    for (AbstractFormatter* child : _children) {
        const BufferDecorator<Buffer> part(position, remaining);
        child->beforeWrite();
        const int written = child->write(part);
        child->afterWrite();
        advance(position, remaining, written);
        total += written;
    }
    return total;
}

void Formatter::addFormatter(AbstractFormatter* child)
{
    _children.push_back(child);
}

void Formatter::removeFormatter(AbstractFormatter* child)
{
    _children.erase(std::remove(_children.begin(), _children.end(), child), _children.end());
}

}  // namespace vormek::knx
