/*
 * Reads the main window's last range and folder from the per-user store, with a default for each
 * value that is missing.
 */
#include "cli/StoredInputs.h"

#include "settings/PerUserStore.h"
#include "text/RangeValue.h"

namespace kelvo::cli {
namespace {

const QString Group = QStringLiteral("MainForm");

std::int32_t RangeValue(const TPerUserStore& store, const QString& name)
{
    const std::optional<QString> text = store.ReadString(Group, name);
    // Only a missing value is decided here; what a stored text means, bad ones included, is left
    // to RangeValueOfText.
    return text ? RangeValueOfText(*text) : MinRangeValue;
}

} // namespace

TStoredInputs ReadStoredInputs()
{
    const TPerUserStore store;
    TStoredInputs inputs;
    inputs.From = RangeValue(store, QStringLiteral("FromIntervalSpinEdit_Value"));
    inputs.To = RangeValue(store, QStringLiteral("ToIntervalSpinEdit_Value"));
    inputs.Directory = store.ReadString(Group, QStringLiteral("DirectoryEdit_Text")).value_or(QString());
    return inputs;
}

} // namespace kelvo::cli
