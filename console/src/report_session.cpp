/*
 * For its lifetime, a session makes a stream backend on standard output the installed one, with no
 * input behind it. Reads are answered at once: a key wait with Enter, a line with empty text,
 * standard input with its end.
 */
#include "console/report_session.h"

#include "console/console.h"
#include "console/src/standard_streams.h"
#include "console/src/stream_backend.h"

namespace console {

namespace {

constexpr int kStandardOutput = 1;
constexpr int kNoInput = -1;

// The stream backend with nothing to read from.
class ReportBackend : public StreamBackend {
  public:
    ReportBackend() : StreamBackend(kNoInput, kStandardOutput) {}
    Key nextKey() override { return characterKey("\r"); }
    std::string readLine() override { return {}; }
    InputResult readStandardInput(std::string&) override { return InputResult::End; }
};

} // namespace

ReportSession::ReportSession() {
    useByteStreams();
    backend_ = std::make_unique<ReportBackend>();
    previous_ = installBackend(backend_.get());
}

ReportSession::~ReportSession() {
    // Output is flushed while the backend is still installed; then the constructor's steps are
    // undone in reverse.
    backend_->flushAtEnd();
    uninstallBackend(backend_.get(), previous_);
    releaseByteStreams();
}

} // namespace console
