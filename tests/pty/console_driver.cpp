// A small program of the console layer alone, for the end-to-end tests: argv[1] picks a
// script of console calls whose effect on a real terminal the tests check.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "console/console.h"
#include "console/session.h"

namespace {

void writePosition() {
    console::writeNumber(console::cursorColumn());
    console::write(",");
    console::writeNumber(console::cursorRow());
}

// Clear in one colour, write in two others; moves outside the window do nothing.
void colors() {
    console::setTextColor(0x8F); // white on the bright background (bit 7)
    console::clearScreen();
    console::setTextColor(15);
    console::write("White");
    console::setTextColor(14);
    console::write("Yellow");
    console::endLine();
    console::moveCursor(10, 5);
    console::write("At10,5");
    console::moveCursor(81, 1);
    console::moveCursor(1, 26);
    console::moveCursor(0, 3);
    console::write("!");
    writePosition();
    console::waitKey();
}

// Two prompts with line input, each line written back in brackets.
void line() {
    console::setTextColor(15);
    console::clearScreen();
    for (int i = 0; i < 2; ++i) {
        console::setTextColor(15);
        console::write("Name:");
        console::setTextColor(14);
        const std::string typed = console::readLine();
        console::setTextColor(15);
        console::write("[" + typed + "]");
        console::endLine();
    }
}

// Four key waits, each result written as a number as soon as it comes.
void key() {
    console::clearScreen();
    console::write("Keys:");
    for (int i = 0; i < 4; ++i) {
        console::writeNumber(console::waitKey());
        console::write(" ");
    }
}

// Single characters past the right edge.
void wrap() {
    console::clearScreen();
    console::write(std::string(79, '.'));
    console::write("A");
    console::write("B");
    console::write(" ");
    writePosition();
    console::waitKey();
}

// More lines than the window has rows, then a character in the bottom right cell.
void scroll() {
    console::setTextColor(0x8E); // yellow on the bright background
    console::clearScreen();
    for (int i = 1; i <= 30; ++i) {
        console::write("line " + std::to_string(i));
        console::endLine();
    }
    console::moveCursor(80, 25);
    console::write("Z");
    writePosition();
    console::waitKey();
}

void wait() {
    console::write("ready");
    console::waitKey();
    console::write(" done");
}

// An end that skips every destructor, as when memory runs out during unwinding.
void terminate() {
    console::setTextColor(14);
    console::clearScreen();
    console::write("ending");
    console::flush();
    std::terminate();
}

volatile bool deeper = true;

// A frame that cannot be folded away, and recursion without end (as far as the compiler
// can tell).
int descend(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (!deeper) return frame[0];
    return descend(depth + 1) + frame[0];
}

// A stack overflow: SIGSEGV where the stack has no room left for a handler of its own.
void overflow() {
    console::setTextColor(14);
    console::clearScreen();
    console::write("deeper");
    console::flush();
    console::writeNumber(descend(0));
}

} // namespace

int main(int argc, char** argv) {
    struct Script {
        const char* name;
        void (*run)();
    };
    static const Script scripts[] = {
        {"colors", colors},       {"line", line},        {"key", key},
        {"wrap", wrap},           {"scroll", scroll},    {"wait", wait},
        {"terminate", terminate}, {"overflow", overflow}};
    for (const Script& s : scripts) {
        if (argc == 2 && std::strcmp(argv[1], s.name) == 0) {
            console::Session session;
            s.run();
            return 0;
        }
    }
    std::fprintf(stderr,
                 "usage: console_driver colors|line|key|wrap|scroll|wait|terminate|overflow\n");
    return 2;
}
