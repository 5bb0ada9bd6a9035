// SPDX-License-Identifier: MIT
#include "VScrollBarAccessible.h"

#include "VScrollBar.h"

#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {

// Returning nullptr leaves the object to other factories. The interface is built only for an
// object whose class name is exactly QScrollBar and whose parent is a VScrollBar, so other scroll
// bars keep their usual interface.
QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    auto* inner = qobject_cast<QScrollBar*>(object);
    if (className != QLatin1String("QScrollBar") || !inner ||
        !qobject_cast<VScrollBar*>(inner->parentWidget()))
        return nullptr;
    return new VScrollBarAccessible(inner);
}

} // namespace

// A slider, not a scroll bar: the bar sets a number and scrolls nothing, and screen readers
// speak a slider's value where they would speak a scroll bar's percentage.
VScrollBarAccessible::VScrollBarAccessible(QScrollBar* inner)
    : QAccessibleWidget(inner, QAccessible::Slider) {}

// The static is initialised once, so the factory is installed once however many bars are built.
void VScrollBarAccessible::install() {
    // After QApplication's own factory, which would otherwise serve the inner bar first.
    static const bool installed = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(installed);
}

// The value interface lets a screen reader read and set the bar's number.
void* VScrollBarAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// The value spoken is the readout number, not the inner bar's index from the top.
QString VScrollBarAccessible::text(QAccessible::Text type) const {
    if (type == QAccessible::Value)
        return QString::number(currentValue().toInt());
    return QAccessibleWidget::text(type);
}

VScrollBar* VScrollBarAccessible::scrollBar() const {
    return static_cast<VScrollBar*>(widget()->parentWidget());
}

// A conversion may reverse the order of the ends, so both ends are converted before taking the
// smaller one. For example, if the top is 0 and readoutOf negates, the ends read 0 and −10, and
// the lowest is −10.
int VScrollBarAccessible::lowestReadout() const {
    const VScrollBar* bar = scrollBar();
    return std::min(bar->readoutOf(bar->topValue()), bar->readoutOf(bar->bottomValue()));
}

int VScrollBarAccessible::highestReadout() const {
    const VScrollBar* bar = scrollBar();
    return std::max(bar->readoutOf(bar->topValue()), bar->readoutOf(bar->bottomValue()));
}

QVariant VScrollBarAccessible::currentValue() const {
    return scrollBar()->readoutOf(scrollBar()->value());
}

// A value that is not a number, or is NaN, is ignored. Otherwise it is clamped to the readout
// range and then rounded, so 4.6 becomes 5. setValue() emits changed() only if the value moves.
void VScrollBarAccessible::setCurrentValue(const QVariant& value) {
    bool isNumber = false;
    const double wanted = value.toDouble(&isNumber);
    if (!isNumber || std::isnan(wanted))
        return;
    const int readout =
        int(std::lround(std::clamp(wanted, double(lowestReadout()), double(highestReadout()))));
    scrollBar()->setValue(scrollBar()->valueOf(readout));
}

QVariant VScrollBarAccessible::maximumValue() const {
    return highestReadout();
}

QVariant VScrollBarAccessible::minimumValue() const {
    return lowestReadout();
}

QVariant VScrollBarAccessible::minimumStepSize() const {
    return 1;
}
