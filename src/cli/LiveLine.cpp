#include "cli/LiveLine.h"

#include <algorithm>
#include <utility>

namespace kelvo::cli {
namespace {

const QString Wide = QStringLiteral("  ");
const QString Narrow = QStringLiteral(" ");

} // namespace

TLiveLayout::TLiveLayout(std::vector<int> steps)
    : FSteps(std::move(steps))
{
}

QString TLiveLayout::Line(const std::vector<TLiveField>& fields, std::size_t steps) const
{
    std::vector<std::size_t> form(fields.size(), 0);
    bool narrow = false;
    for (std::size_t i = 0; i < steps; ++i) {
        const int step = FSteps[i];
        if (step == NarrowSeparators)
            narrow = true;
        else if (static_cast<std::size_t>(step) < fields.size())
            ++form[static_cast<std::size_t>(step)];
    }
    QStringList parts;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::vector<QString>& forms = fields[i].Forms;
        if (forms.empty())
            continue;
        const QString& text = forms[std::min(form[i], forms.size() - 1)];
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(narrow ? Narrow : Wide);
}

QString TLiveLayout::Fit(const std::vector<TLiveField>& fields, int width)
{
    if (width != FWidth) {
        FWidth = width;
        FTaken = 0;
    }
    for (std::size_t steps = FTaken; steps <= FSteps.size(); ++steps) {
        const QString line = Line(fields, steps);
        if (width <= 0 || line.size() <= width || steps == FSteps.size()) {
            FTaken = steps;
            return width > 0 ? line.left(width) : line;
        }
    }
    return {};
}

QStringList WrappedFields(const QStringList& fields, int width)
{
    QStringList lines;
    QString line;
    for (const QString& field : fields) {
        if (field.isEmpty())
            continue;
        if (!line.isEmpty() && width > 0 && line.size() + Wide.size() + field.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : Wide) + field;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

} // namespace kelvo::cli
