// The console for the command line's own output (batch mode's reports, help): stream mode
// on standard output, even when that is a terminal, so no colour, clearing or cursor move
// is ever sent and the output is UTF-8. Key waits answer Enter at once and line input
// gives an empty line: standard input is never read for answers. While it lives the
// standard streams carry bytes as they are (on Windows binary, and a console shows the
// UTF-8 right); it installs its console and writes everything out when it goes.
#pragma once

#include <memory>

namespace console {

class Backend;

class ReportSession {
  public:
    ReportSession();
    ~ReportSession();
    ReportSession(const ReportSession&) = delete;
    ReportSession& operator=(const ReportSession&) = delete;

  private:
    std::unique_ptr<Backend> backend_;
    Backend* previous_ = nullptr;
};

} // namespace console
