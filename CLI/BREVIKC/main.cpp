#include "BREVIKC/Program.h"

int main(int argc, char* argv[])
{
    return runProgram({argv, argv + argc});
}
