#include "tally/program.h"

#include "console/console.h"
#include "tally/dialogue.h"
#include "tally/program_end.h"
#include "tally/reports.h"

namespace tally {

int run(TLista& L) {
    try {
        console::setTextColor(15);
        console::clearScreen();
        Ures(L);
        A(L);
        B(L);
        C(L);
        D(L);
        return 0; // nothing more is written, cleared or reset
    } catch (const ProgramEnd& end) {
        return end.exitCode;
    }
}

} // namespace tally
