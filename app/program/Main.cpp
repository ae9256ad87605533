// The Talvo program (see app/StartUp.h).
#include "app/StartUp.h"

int main(int argc, char** argv)
{
    return talvo::runTalvo(argc, argv);
}
