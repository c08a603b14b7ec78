#include "BREVIKC/console/Help.h"

#include "BREVIKC/console/Print.h"

void printHelp(OptionId)
{
    print(L"\nUsage: BREVIKC [command] [options] zipfile [@list] [files...]\n");
}
