// The three inputs that the main window keeps in the per-user store (group
// "MainForm"): the range and the target folder, read as the window reads
// them back.  Nothing here writes the store.
#pragma once

#include <QString>

#include <cstdint>

namespace kelvo::cli {

struct TStoredInputs {
    std::int32_t From = 1;
    std::int32_t To = 1;
    QString Directory;
};

// A missing value gives the window's design value (1, 1, empty); a stored
// range value reads as the window's range inputs read a text
// (RangeValueOfText): one that is not a whole number as 1, one outside
// 1..2147483647, of any length, as the nearer end.
TStoredInputs ReadStoredInputs();

} // namespace kelvo::cli
