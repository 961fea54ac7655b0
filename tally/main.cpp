#include <cstdio>
#include <exception>

#include "console/session.h"
#include "tally/program.h"

// The program's one list. It lives for the whole run; its nodes are never released.
static TLista L;

int main() {
    int code;
    try {
        console::Session session; // terminal or streams; given back when it goes
        code = tally::run(L);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tally: %s\n", e.what());
        code = 2;
    }
    return code;
}
