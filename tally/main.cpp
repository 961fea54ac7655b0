#include <cstdio>
#include <exception>

#include "console/console.h"
#include "console/session.h"
#include "tally/program.h"

// The program's one list. It lives for the whole run; its nodes are never released.
static TLista L;

int main() {
    int code;
    try {
        console::Session session; // terminal or streams; given back when it goes
        code = tally::run(L);
        console::flush(); // before the session goes, so that a failure is still reported
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tally: %s\n", e.what());
        code = 2;
    }
    return code;
}
