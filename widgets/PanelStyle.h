// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

class QWidget;

// Fusion, except that a control marked with markFlatFace() shows its palette colour flat over
// its whole face (buttons: Button; lists: Button), whatever the desktop's theme, and that the
// focus shows everywhere as a black and white ring that stands out on any face colour.
class PanelStyle : public QProxyStyle {
    Q_OBJECT

public:
    PanelStyle();

    // Draws this button or list's face in its own colour, flat.
    static void markFlatFace(QWidget* widget);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};
