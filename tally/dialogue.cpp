#include "tally/dialogue.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "tally/merge/file_parts.h"
#include "tally/merge/merge.h"
#include "tally/reader/datafile.h"
#include "tally/reports/reports.h"
#include "tally/texts.h"

namespace tally {

namespace {

constexpr std::uint8_t kWhite = 15;
constexpr std::uint8_t kYellow = 14;

// Upper-casing as the dialogue knows it: only a to z change.
std::uint8_t upper(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// The yellow remark right after the typed name on the prompt's row. When that place
// lies outside the window the move does nothing, and the remark starts where Enter
// left the cursor.
void remarkMissingOrEmpty(int S, int O, const std::string& FN) {
    console::moveCursor(O + console::displayWidth(FN), S);
    console::setTextColor(kYellow);
    console::write(kMissingOrEmptyRemark);
    console::endLine();
    console::setTextColor(kWhite);
}

// Standard input as the console has it, for an empty file name: typed lines on a
// terminal, the rest of the piped input otherwise.
class ConsoleInput : public InputSource {
  public:
    sysio::ReadStatus read(std::string& chunk) override {
        return console::readStandardInput(chunk);
    }
    void giveBack(std::string_view unread) override { console::giveBackStandardInput(unread); }
};

// The file a typed name opens: a '\' in it separates folders as '/' does (people type
// either). A name given on the command line is the file's name as given.
std::string typedPath(const std::string& FN) {
    std::string path = FN;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// A stop of the merge where the cursor is, in the colour in use, then a key wait.
void showStop(const MergeStop& stop) {
    console::write(stop.FN);
    console::write(stopText(stop));
    console::endLine();
    console::waitKey();
}

} // namespace

bool A(TLista& L) {
    ConsoleInput standardInput;
    console::write(kDataReadingText);
    console::write(CRLF);
    console::endLine();
    WaitingRecords waiting; // records of the files typed so far, not yet in the list
    waiting.helpers = partHelpers();
    bool NincsTobb;
    do {
        console::write(CRLF);
        console::write(kFileNamePrompt);
        const int S = console::cursorRow();
        const int O = console::cursorColumn();
        const std::string FN = console::readLine();

        // The echoed name is out before a data file that blocks on its open (a FIFO) or
        // its first read; nothing is written between the two.
        console::flush();
        DataFile F;
        try {
            if (openForMerge(FN, F, [&] { openDataFile(F, typedPath(FN), standardInput); }) ==
                FileHolds::Records) {
                HozzaMasol(L, FN, F, waiting);
            } else {
                remarkMissingOrEmpty(S, O, FN);
            }
        } catch (const MergeStop& stop) {
            // The list is never shown after a stop; a stop for want of memory needs some
            // back to be shown.
            if (stop.kind == MergeStop::Kind::NoMemory) Ures(L);
            showStop(stop);
            return false;
        }
        closeDataFile(F);

        console::write(CRLF);
        console::write(kAnotherFileQuestion);
        const std::uint8_t C = console::waitKey();
        console::endLine();
        NincsTobb = upper(C) != 'I';
    } while (!NincsTobb);
    handOverWaiting(L, waiting);
    return true;
}

int runDialogue(TLista& L) {
    console::setTextColor(kWhite);
    console::clearScreen();
    Ures(L);
    if (!A(L)) return 1;
    showReports(L);
    return 0; // nothing more is written, cleared or reset
}

} // namespace tally
