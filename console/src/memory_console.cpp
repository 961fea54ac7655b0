/*
 * Plays scripted input to the console and gives its screen back as text. Typed bytes and
 * ready-made keys share one queue, so they arrive in the order scripted; nextKey decodes a step
 * when no decoded key is left. The constructor installs the object as backend, the destructor
 * undoes it.
 */
#include "console/memory_console.h"

#include "console/src/display.h"

namespace console {

MemoryConsole::MemoryConsole(int width, int height)
    : InteractiveBackend(makeScreen(width, height, true)) {
    previous_ = installBackend(this);
}

MemoryConsole::~MemoryConsole() {
    uninstallBackend(this, previous_);
}

void MemoryConsole::typeBytes(std::string_view bytes) {
    ScriptStep step;
    step.bytes = std::string(bytes);
    script_.push_back(std::move(step));
}

void MemoryConsole::typeKey(const Key& key) {
    ScriptStep step;
    step.isKey = true;
    step.key = key;
    script_.push_back(std::move(step));
}

bool MemoryConsole::hasInput() const {
    return !decoded_.empty() || !script_.empty();
}

std::string MemoryConsole::characterTextAt(int x, int y) const {
    std::string s;
    appendUtf8(s, characterAt(x, y));
    return s;
}

std::string MemoryConsole::text() const {
    // Trailing empty rows are dropped, inner ones kept: text in rows 1 and 3 gives two line feeds.
    int last = screen.height;
    while (last >= 1 && row(last).empty()) --last;
    std::string all;
    for (int y = 1; y <= last; ++y) {
        if (y > 1) all += '\n';
        all += row(y);
    }
    return all;
}

Key MemoryConsole::nextKey() {
    // Loops because a step may complete no key.
    while (decoded_.empty()) {
        if (script_.empty()) throw NoMoreInput();
        ScriptStep step = std::move(script_.front());
        script_.pop_front();
        if (step.isKey) {
            decoded_.push_back(step.key);
            continue;
        }
        std::vector<Key> keys;
        decoder_.feed(step.bytes, keys);
        // Passing the whole time-out resolves a lone Escape within its own step.
        decoder_.elapsed(KeyDecoder::kEscapeTimeoutMs, keys);
        decoded_.insert(decoded_.end(), keys.begin(), keys.end());
    }
    Key key = decoded_.front();
    decoded_.pop_front();
    return key;
}

} // namespace console
