/*
 * Feeds a program scripted keys and lets a test read back the screen it drew. The type calls only
 * queue steps; nothing is decoded until the program asks for a key, when steps are taken in the
 * order they were queued. The reading methods look at the backend's live screen, so they show its
 * state at the moment of the call.
 */
#include "support/memory_console.h"

#include <deque>
#include <vector>

#include "console/src/backend.h"
#include "console/src/key_decoder.h"

namespace console {

// Keys from the script; the screen is the model that keeps its cells.
class MemoryConsole::Scripted : public InteractiveBackend {
  public:
    Scripted(int width, int height) : InteractiveBackend(makeScreen(width, height, true)) {}

    Key nextKey() override {
        // Loops because a chunk may decode to no key, an empty one for instance; the next step is
        // then tried.
        while (decoded.empty()) {
            if (script.empty()) throw NoMoreInput();
            Step step = std::move(script.front());
            script.pop_front();
            if (step.isKey) {
                decoded.push_back(step.key);
                continue;
            }
            std::vector<Key> keys;
            decoder.feed(step.bytes, keys);
            decoder.elapsed(KeyDecoder::kEscapeTimeoutMs, keys);
            decoded.insert(decoded.end(), keys.begin(), keys.end());
        }
        const Key key = decoded.front();
        decoded.pop_front();
        return key;
    }

    struct Step {
        bool isKey = false;
        Key key;
        std::string bytes;
    };
    std::deque<Step> script;
    std::deque<Key> decoded;
    KeyDecoder decoder;
    // Declared last, so it is constructed after the queues and the decoder and destroyed before
    // them.
    InstalledBackend installed{*this};
};

MemoryConsole::MemoryConsole(int width, int height)
    : backend_(std::make_unique<Scripted>(width, height)) {}

// Defaulted here, where Scripted is complete, as unique_ptr needs to delete it.
MemoryConsole::~MemoryConsole() = default;

void MemoryConsole::typeBytes(std::string_view bytes) {
    Scripted::Step step;
    step.bytes = std::string(bytes);
    backend_->script.push_back(std::move(step));
}

void MemoryConsole::typeKey(const Key& key) {
    Scripted::Step step;
    step.isKey = true;
    step.key = key;
    backend_->script.push_back(std::move(step));
}

bool MemoryConsole::hasInput() const {
    // One chunk can give several keys; those not yet taken wait in decoded after their step has
    // left the script.
    return !backend_->decoded.empty() || !backend_->script.empty();
}

char32_t MemoryConsole::characterAt(int x, int y) const {
    return cellAt(backend_->screen, x, y).character;
}

std::string MemoryConsole::characterTextAt(int x, int y) const {
    std::string s;
    appendUtf8(s, characterAt(x, y));
    return s;
}

std::uint8_t MemoryConsole::attributeAt(int x, int y) const {
    return cellAt(backend_->screen, x, y).attribute;
}

std::string MemoryConsole::row(int y) const {
    return rowText(backend_->screen, y);
}

std::string MemoryConsole::text() const {
    int last = backend_->screen.height;
    while (last >= 1 && row(last).empty()) --last;
    // On a blank screen last has reached 0, so this stays empty. Blank rows above the last filled
    // one are kept: "a", blank, "b" gives "a\n\nb".
    std::string all;
    for (int y = 1; y <= last; ++y) {
        if (y > 1) all += '\n';
        all += row(y);
    }
    return all;
}

int MemoryConsole::cursorX() const {
    return backend_->screen.x;
}

int MemoryConsole::cursorY() const {
    return backend_->screen.y;
}

} // namespace console
