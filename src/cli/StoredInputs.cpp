#include "cli/StoredInputs.h"

#include "settings/PerUserStore.h"

#include <algorithm>
#include <limits>

namespace kelvo::cli {
namespace {

const QString Group = QStringLiteral("MainForm");

std::int32_t RangeValue(const TPerUserStore& store, const QString& name)
{
    const std::optional<QString> text = store.ReadString(Group, name);
    if (!text)
        return 1;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok);
    return std::clamp<std::int32_t>(ok ? value : 0, 1, std::numeric_limits<std::int32_t>::max());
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
