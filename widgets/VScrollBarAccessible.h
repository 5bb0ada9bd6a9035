// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

class QScrollBar;
class VScrollBar;

// What a screen reader meets of a VScrollBar: its inner bar, which takes the focus, as a slider
// whose value and range are the numbers the bar's readout shows, whichever end is up.
class VScrollBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit VScrollBarAccessible(QScrollBar* inner);

    // From now on every VScrollBar's inner bar is served by this interface.
    static void install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;

    QVariant currentValue() const override;
    // Moves the bar so that its readout shows the number, clamped to the range as the bar clamps.
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    VScrollBar* scrollBar() const;
    int lowestReadout() const;
    int highestReadout() const;
};
