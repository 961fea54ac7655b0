// Standard input for the reader as canned pieces, in place of a console.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tally/reader/datafile.h"

class CannedInput : public tally::InputSource {
  public:
    explicit CannedInput(std::vector<std::string> pieces = {},
                         sysio::ReadStatus last = sysio::ReadStatus::End)
        : pieces_(std::move(pieces)), last_(last) {}

    sysio::ReadStatus read(std::string& chunk) override {
        ++reads;
        if (next_ == pieces_.size()) return last_;
        chunk += pieces_[next_++];
        return sysio::ReadStatus::Data;
    }
    // What comes back is the next piece.
    void giveBack(std::string_view unread) override {
        givenBack.emplace_back(unread);
        if (!unread.empty())
            pieces_.insert(pieces_.begin() + static_cast<long>(next_), std::string(unread));
    }
    bool allTaken() const { return next_ == pieces_.size(); }

    int reads = 0;                      // calls of read so far
    std::vector<std::string> givenBack; // by each call of giveBack

  private:
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;
    sysio::ReadStatus last_;
};

// Canned pieces that tell when all are given, as a file read whole elsewhere does.
class GivenWhole : public CannedInput {
  public:
    using CannedInput::CannedInput;
    bool allGiven() const override { return allTaken(); }
};
