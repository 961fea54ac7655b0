#include "tally/program.h"

// The program's one list. It lives for the whole run; its nodes are never released.
static TLista L;

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    return tally::runProgram(argc, argv, L);
}
#else
int main(int argc, char** argv) {
    return tally::runProgram(argc, argv, L);
}
#endif
