// SPDX-License-Identifier: MIT
#include "PanelStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

namespace {

const char* const flatFaceProperty = "vx731kFlatFace";

bool isFlat(const QWidget* widget) {
    return widget && widget->property(flatFaceProperty).toBool();
}

// A black ring with a white one inside: one of the two shows on any colour.
void drawFocusRing(QPainter* painter, const QRect& area) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::black, 1));
    painter->drawRect(area.adjusted(0, 0, -1, -1));
    painter->setPen(QPen(Qt::white, 1));
    painter->drawRect(area.adjusted(1, 1, -2, -2));
    painter->restore();
}

// The face in one colour with a dark border; pressed, the border turns to a sunken edge.
void drawFlatFace(QPainter* painter, const QRect& area, const QColor& face, bool pressed) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(area, face);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QColor(0x40, 0x40, 0x40));
    painter->drawRect(area.adjusted(0, 0, -1, -1));
    if (pressed) {
        painter->setPen(QColor(0x00, 0x00, 0x00));
        painter->drawLine(area.left() + 1, area.top() + 1, area.right() - 1, area.top() + 1);
        painter->drawLine(area.left() + 1, area.top() + 1, area.left() + 1, area.bottom() - 1);
    }
    painter->restore();
}

} // namespace

PanelStyle::PanelStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void PanelStyle::markFlatFace(QWidget* widget) {
    widget->setProperty(flatFaceProperty, true);
}

void PanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    switch (element) {
    case PE_FrameFocusRect:
        drawFocusRing(painter, option->rect);
        return;
    case PE_PanelButtonCommand:
        if (isFlat(widget)) {
            drawFlatFace(painter, option->rect, option->palette.color(QPalette::Button),
                         option->state & (State_Sunken | State_On));
            return;
        }
        break;
    case PE_FrameGroupBox: {
        // Only the line, below the title as Fusion places it: the inside stays the colour of
        // what is behind it, where Fusion tints it.
        constexpr int titleGap = 3;
        const int top = std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                                 option->fontMetrics.height()) +
                        titleGap;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(option->palette.color(QPalette::Window).darker(140));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, top, -1, -1));
        painter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void PanelStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    if (element == CE_PushButtonBevel && isFlat(widget)) {
        drawPrimitive(PE_PanelButtonCommand, option, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
    // Fusion shows a button's focus in its bevel, which a flat face replaces.
    if (element == CE_PushButton && isFlat(widget) && (option->state & State_HasFocus))
        drawFocusRing(painter, option->rect.adjusted(2, 2, -2, -2));
}

void PanelStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (control == CC_ComboBox && isFlat(widget)) {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        drawFlatFace(painter, option->rect, option->palette.color(QPalette::Button),
                     option->state & State_On);
        if (combo) {
            QStyleOption arrow(*option);
            arrow.rect = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
            arrow.palette.setColor(QPalette::ButtonText, option->palette.color(QPalette::Text));
            drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
        }
        if (option->state & State_HasFocus)
            drawFocusRing(painter, option->rect.adjusted(1, 1, -1, -1));
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    // Fusion shows no focus on a scroll bar; the operator moves the bars with the keyboard.
    if (control == CC_ScrollBar && (option->state & State_HasFocus))
        drawFocusRing(painter, option->rect);
}
