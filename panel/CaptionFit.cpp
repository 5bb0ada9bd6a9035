// SPDX-License-Identifier: MIT
// Captions that fit whatever sans serif family the system gives: a control whose widest text
// would be cut off in its font gets the same font a little smaller, never a wider place.
#include "P731k.h"
#include "widgets/DropDownList.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

namespace {

constexpr qreal smallestPoints = 5.0;
constexpr qreal pointStep = 0.25;

// The room for text inside each kind of control, as the style lays it out.
QSize textRoom(const QWidget* widget) {
    const QStyle* style = widget->style();
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // Inside the border and the focus ring.
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, button)
            .adjusted(2, 2, -2, -2)
            .size();
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, box).size();
    }
    if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = false;
        option.frame = true;
        return style
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list)
            .adjusted(1, 0, -1, 0)
            .size();
    }
    return widget->size();
}

QStringList textsOf(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return {button->text()};
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return {label->text()};
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return {group->title()};
    QStringList entries;
    if (const auto* list = qobject_cast<const QComboBox*>(widget))
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
    return entries;
}

bool fits(const QFont& font, const QStringList& texts, const QSize& room) {
    const QFontMetricsF metrics(font);
    if (metrics.height() > room.height())
        return false;
    for (const QString& text : texts)
        if (metrics.horizontalAdvance(text) > room.width())
            return false;
    return true;
}

void fit(QWidget* widget) {
    const QStringList texts = textsOf(widget);
    if (texts.isEmpty())
        return;
    QSize room = textRoom(widget);
    // A frame's title runs along its top edge, inside a small indent at either end.
    if (qobject_cast<const QGroupBox*>(widget))
        room = QSize(widget->width() - 16, widget->height());
    QFont font = widget->font();
    if (font.pointSizeF() <= 0)
        return;
    while (!fits(font, texts, room) && font.pointSizeF() - pointStep >= smallestPoints)
        font.setPointSizeF(font.pointSizeF() - pointStep);
    if (font != widget->font())
        widget->setFont(font);
}

} // namespace

void P731k::fitCaptions() {
    for (QWidget* widget : findChildren<QWidget*>())
        fit(widget);
}
