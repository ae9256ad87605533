// WrittenModules: the serial numbers and FDSKs that the writes of this run put, or may have put,
// into modules, so that a later write puts none of them into another module unless the user says
// so (two devices that share a serial number and an FDSK share one certificate and one secret key).
//
// A module is told by its serial number, and only by one that a write of this run put into it in
// place of another (the module answered with another one just before): modules out of the box may
// all answer with the same serial number, and often have the same individual address as well,
// while a serial number that this run gave a module is held by that module alone (a write that
// would put it into a second one asks first). A module whose serial number no write of this run
// changed cannot be told from another.
//
// Kept by the configuration model for the run, on the GUI thread; its answers are plain values
// that a write running on another thread may hold.
#pragma once

#include <set>
#include <vector>

namespace talvo {

class WrittenModules
{
public:
    using Bytes = std::vector<unsigned char>;

    // What one write put, or may have put, into its module; empty where nothing went.
    struct Entry
    {
        Bytes serialNumber;
        Bytes fdsk;
        // The outcome of the write of either is not known.
        bool mayHaveBeenWritten = false;
        // The serial numbers by which the module can be told after the write (none: it cannot be
        // told).
        std::vector<Bytes> module;
    };

    // Notes what one write put, or may have put, into its module (empty: nothing of it) and the
    // serial number the module answered with just before (empty: not known).
    void add(const Bytes& serialNumber, const Bytes& fdsk, bool mayHaveBeenWritten, const Bytes& serialNumberBefore);

    // The earlier writes whose serial number or FDSK a write of these values (empty: not written)
    // would put into a module once more.
    std::vector<Entry> repeatedBy(const Bytes& serialNumber, const Bytes& fdsk) const;

    // Whether the module that answers with this serial number (empty: it cannot be read) is the
    // module of every one of these writes.
    static bool isModuleOf(const std::vector<Entry>& writes, const Bytes& moduleSerialNumber);

private:
    std::vector<Entry> _entries;
    // The serial numbers that this run gave a module in place of another.
    std::set<Bytes> _given;
};

}  // namespace talvo
