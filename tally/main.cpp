#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/session.h"
#include "tally/batch.h"
#include "tally/command_line.h"
#include "tally/dialogue.h"

// The program's one list. It lives for the whole run; its nodes are never released.
static TLista L;

int main(int argc, char** argv) {
    int code;
    try {
        const tally::CommandLine line =
            tally::parseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
        if (line.action == tally::CommandLine::Action::Dialogue) {
            console::Session session; // terminal or streams; given back when it goes
            code = tally::run(L);
            console::flush(); // before the session goes, so that a failure is still reported
        } else {
            code = tally::runCommandLine(line, L); // batch mode, usage, version
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tally: %s\n", e.what());
        code = 2;
    }
    return code;
}
