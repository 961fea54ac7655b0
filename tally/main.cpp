#include <cstdio>
#include <exception>

#include "program.h"
#include "session.h"

int main() {
    int code;
    try {
        console::Session session; // terminal or streams; given back when it goes
        code = tally::run(tally::L);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tally: %s\n", e.what());
        code = 2;
    }
    return code;
}
