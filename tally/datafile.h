// Data files: opening by the typed name, reading bytes in large blocks, the pending
// read error and the end-of-data test. Standard input (an empty name) is read through
// the console, which owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ListaUni.h"

namespace tally {

// Pending error codes.
inline constexpr int kNoError = 0;
inline constexpr int kFileNotFound = 2;  // missing, a folder, or not openable
inline constexpr int kReadFault = 100;   // the system's read failed
inline constexpr int kInvalidNumber = 106;

struct DataFile {
    int fd = -1;                    // -1 while closed, and for standard input
    bool isOpen = false;
    bool fromStandardInput = false; // empty name: bytes come from console::readStandardInput
    bool sourceDone = false;        // nothing more to read from the source
    int pendingError = kNoError;
    std::string buffer;             // bytes read but not consumed: [pos, buffer.size())
    std::size_t pos = 0;
};

// Opens the named file read-only (an existing regular file only; a folder counts as
// missing). A '\' in the name is taken as '/'. An empty name opens standard input.
// A failure is recorded as the pending error, never a stop.
void openDataFile(DataFile& F, std::string_view name);
// Returns the pending error code and clears it.
int fetchError(DataFile& F);
// True when nothing but white space remains before the end or before byte 26.
bool atEndOfData(DataFile& F);
void closeDataFile(DataFile& F);

// Reading primitives (exactly the file format's rules); exposed for tests.
std::int32_t readNumber(DataFile& F);
TVaros readCity(DataFile& F);
void skipLine(DataFile& F);

} // namespace tally
