// What a user sees of a window's design, checked against the window's own
// design table (widgets/Place.h): every control at its place in its parent,
// no two shown controls of one parent covering each other, and every design
// text whole within its control.
#pragma once

#include "gui/QtPrinters.h"
#include "widgets/GroupBox.h"
#include "widgets/Place.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::test {

inline const QWidget* FindControl(const QWidget& window, const char* name)
{
    if (window.objectName() == QLatin1String(name))
        return &window;
    return window.findChild<const QWidget*>(QLatin1String(name));
}

// Each control of the table in its parent at its rectangle, and each
// control the window made in its own name somewhere in the table.
inline void ExpectAtDesignPlaces(const QWidget& window, std::span<const TDesignPlace> places)
{
    std::vector<std::string> names;
    for (const TDesignPlace& place : places) {
        SCOPED_TRACE(place.Name);
        names.emplace_back(place.Name);
        const QWidget* control = FindControl(window, place.Name);
        ASSERT_NE(control, nullptr);
        ASSERT_NE(control->parentWidget(), nullptr);
        EXPECT_EQ(control->parentWidget()->objectName(), QLatin1String(place.Parent));
        EXPECT_EQ(control->geometry(), place.Rect());
    }
    // The table's parents: a control placed in one of them by hand, outside
    // the table, would escape every check here.
    for (const QWidget* child : window.findChildren<const QWidget*>()) {
        const QWidget* parent = child->parentWidget();
        const bool inTablePart = parent == &window
            || std::find(names.begin(), names.end(), parent->objectName().toStdString()) != names.end();
        if (!inTablePart || child->isWindow() || child->objectName().isEmpty()
            || child->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (parent != &window && qobject_cast<const QGroupBox*>(parent) == nullptr)
            continue; // the inner parts of a control
        EXPECT_NE(std::find(names.begin(), names.end(), child->objectName().toStdString()), names.end())
            << child->objectName().toStdString() << " is placed outside the design table";
    }
}

// No two shown controls with the same parent cover one another, and each
// lies within its parent, except the pairs the design lets overlap.
inline void ExpectNoOverlaps(const QWidget& window, std::span<const TDesignPlace> places,
                             const std::vector<std::pair<std::string, std::string>>& designOverlaps = {})
{
    std::vector<const QWidget*> shown;
    for (const TDesignPlace& place : places)
        if (const QWidget* control = FindControl(window, place.Name); control && !control->isHidden())
            shown.push_back(control);
    const auto allowed = [&](const QWidget* a, const QWidget* b) {
        const std::string first = a->objectName().toStdString();
        const std::string second = b->objectName().toStdString();
        return std::find(designOverlaps.begin(), designOverlaps.end(), std::pair(first, second)) != designOverlaps.end()
            || std::find(designOverlaps.begin(), designOverlaps.end(), std::pair(second, first))
            != designOverlaps.end();
    };
    for (const QWidget* control : shown) {
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()))
            << control->objectName().toStdString() << " at " << testing::PrintToString(control->geometry())
            << " leaves " << control->parentWidget()->objectName().toStdString();
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const QWidget* a = shown[i];
            const QWidget* b = shown[j];
            if (a->parentWidget() != b->parentWidget() || allowed(a, b))
                continue;
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << a->objectName().toStdString() << " " << testing::PrintToString(a->geometry()) << " covers "
                << b->objectName().toStdString() << " " << testing::PrintToString(b->geometry());
        }
}

// The width a control needs to show its own text in one line, and the
// width it has for it.
struct TFit {
    QString Text;
    int Needed = 0;
    int Available = 0;
    int InkHeight = 0;
    int Height = 0;
};

inline TFit FitOf(const QWidget& control)
{
    TFit fit;
    const QFontMetrics metrics(control.font());
    QRect room = control.contentsRect();
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        fit.Text = label->text();
    } else if (const auto* box = qobject_cast<const QCheckBox*>(&control)) {
        fit.Text = box->text();
        const int indicator = control.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &control)
            + control.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &control);
        room.setLeft(room.left() + indicator);
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        fit.Text = button->text();
        room.adjust(2, 0, -2, 0);
    } else if (const auto* group = dynamic_cast<const TGroupBox*>(&control)) {
        fit.Text = group->title();
        room = group->FrameRect().adjusted(8, 0, -8, 0);
    }
    fit.Needed = metrics.horizontalAdvance(fit.Text);
    fit.Available = room.width();
    fit.InkHeight = metrics.tightBoundingRect(fit.Text).height();
    fit.Height = room.height();
    return fit;
}

// Every one-line text of a window against its control, and the group
// titles against the first row of their contents.
inline void ExpectDesignTextsFit(const QWidget& window)
{
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(control);
        if (label && label->wordWrap()) {
            // The three lines of the window's motto.
            const int needed = label->heightForWidth(label->contentsRect().width());
            EXPECT_LE(needed, label->contentsRect().height()) << control->objectName().toStdString();
            continue;
        }
        if (!label && !qobject_cast<const QAbstractButton*>(control) && !dynamic_cast<const TGroupBox*>(control))
            continue;
        const TFit fit = FitOf(*control);
        if (fit.Text.isEmpty())
            continue;
        SCOPED_TRACE(control->objectName().toStdString() + " \"" + fit.Text.toStdString() + "\" in "
                     + QFontInfo(control->font()).family().toStdString() + " "
                     + QFontInfo(control->font()).styleName().toStdString());
        EXPECT_LE(fit.Needed, fit.Available);
        if (!dynamic_cast<const TGroupBox*>(control)) {
            EXPECT_LE(fit.InkHeight, fit.Height);
        }
    }
    const auto groups = window.findChildren<QGroupBox*>();
    EXPECT_FALSE(groups.isEmpty());
    for (const QGroupBox* box : groups) {
        const auto* group = dynamic_cast<const TGroupBox*>(box);
        ASSERT_NE(group, nullptr) << box->objectName().toStdString() << " is drawn by the style";
        const QRect title = group->TitleRect();
        const QRect frame = group->FrameRect();
        for (const QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            SCOPED_TRACE(group->objectName().toStdString() + " over " + child->objectName().toStdString());
            // The frame's top line and the title lie above the first row.
            EXPECT_LT(frame.top(), child->geometry().top());
            EXPECT_LE(title.bottom(), child->geometry().top());
        }
    }
}

} // namespace kelvo::test
