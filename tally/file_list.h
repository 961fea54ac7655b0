// Batch mode's list of more files to merge (--files0-from): their names separated by NUL
// bytes, as `find -print0` writes them and GNU tools read them. The list is read whole
// before the merge starts, and its names are merged after the command line's, as if they
// had been given there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tally/reader/datafile.h"

namespace tally {

// Where the names of a list stand among batch mode's files.
struct ListedFiles {
    std::string name;      // the list's name as given ("-": standard input)
    std::size_t first = 0; // the index of its first name among the files
};

// Appends the names held in a list's bytes to `names`, in order. Each ends at a NUL byte;
// a last one without its NUL counts too. So an empty list holds no name, and "a\0\0b"
// holds "a", "" and "b".
void appendListedNames(std::string_view bytes, std::vector<std::string>& names);

// Reads the whole list of this name ("-": from `standardInput`) into `bytes`. Returns 0,
// or the errno of the open or the read that failed (EIO when the system gave none).
int readList(std::string_view name, InputSource& standardInput, std::string& bytes);

// For file `index` of batch mode's files, named `file`: when it is one of the list's
// names and cannot be a data file (an empty name, or "-" while the list itself is standard
// input), the error that names its place in the list, "LIST:N: WHY" (N counted from 1),
// in UTF-8 with the list's name shown as the console shows data; "" otherwise.
std::string listedNameError(const ListedFiles& list, std::size_t index, std::string_view file);

// A name as messages show it: as the console shows data, an empty one as „”.
std::string shownName(std::string_view name);

} // namespace tally
