// Writes the udev rules of the known KNX USB interfaces into the file named on the command line.
#include "access/usb/UdevRules.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <rules file>\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::trunc);
    out << vormek::access::knxUsbUdevRules();
    return out ? 0 : 1;
}
