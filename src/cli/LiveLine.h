// A line that fits: the live line of a run or of the library step on a
// terminal, made of fields that give way one after another as the terminal
// narrows, so that the line never wraps (a line that wraps cannot be
// rewritten in place) and the fields that matter stay whole.  And a summary
// of many fields on as many lines as it needs.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace kelvo::cli {

// One field: its forms from the fullest to the shortest.  An empty last
// form lets the line leave the field out.
struct TLiveField {
    std::vector<QString> Forms;
};

class TLiveLayout {
public:
    // A step that joins the fields with one blank instead of two.
    static constexpr int NarrowSeparators = -1;

    // The order in which the fields give way: each step takes the field of
    // that index to its next form (or narrows the separators).
    explicit TLiveLayout(std::vector<int> steps);

    // The fields after the fewest steps that fit within width characters
    // (0: any width); never after fewer steps than an earlier line of the
    // same width took, so that a field does not come and go as the numbers
    // in it grow.  After every step the line is cut at the width.
    QString Fit(const std::vector<TLiveField>& fields, int width);

private:
    QString Line(const std::vector<TLiveField>& fields, std::size_t steps) const;

    std::vector<int> FSteps;
    std::size_t FTaken = 0;
    int FWidth = 0;
};

// The fields two blanks apart, on lines of at most width characters (0: one
// line); a field longer than that has a line of its own.
QStringList WrappedFields(const QStringList& fields, int width);

} // namespace kelvo::cli
