// SPDX-License-Identifier: MIT
#include "VScrollBar.h"

#include "VScrollBarAccessible.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>

namespace {
int sameNumber(int number) {
    return number;
}
} // namespace

VScrollBar::VScrollBar(int topValue, int bottomValue, int value, QWidget* parent)
    : QWidget(parent), m_bar(new QScrollBar(Qt::Vertical, this)), m_top(topValue),
      m_bottom(bottomValue), m_value(clamped(value)), m_readoutOf(sameNumber),
      m_valueOf(sameNumber) {
    VScrollBarAccessible::install();
    // The operator reaches a bar with Tab and moves it with the arrow keys.
    m_bar->setFocusPolicy(Qt::StrongFocus);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_bar);
    m_bar->setSingleStep(1);
    m_bar->setPageStep(1);
    placeThumb();
    connect(m_bar, &QScrollBar::valueChanged, this, &VScrollBar::onBarValueChanged);
    connect(m_bar, &QScrollBar::sliderPressed, this, &VScrollBar::onSliderPressed);
    connect(m_bar, &QScrollBar::sliderReleased, this, &VScrollBar::onSliderReleased);
}

void VScrollBar::setValue(int value) {
    const int next = clamped(value);
    if (next == m_value)
        return;
    m_value = next;
    placeThumb();
    emit changed();
}

void VScrollBar::setTopValue(int topValue) {
    m_top = topValue;
    const int before = m_value;
    m_value = clamped(m_value);
    placeThumb();
    if (m_value != before)
        emit changed();
}

void VScrollBar::setReadout(Conversion readoutOf, Conversion valueOf) {
    m_readoutOf = readoutOf;
    m_valueOf = valueOf;
}

bool VScrollBar::accepts(int value) const {
    return clamped(value) == value;
}

int VScrollBar::clamped(int value) const {
    return std::clamp(value, std::min(m_top, m_bottom), std::max(m_top, m_bottom));
}

// The inner bar counts from 0 at the top end, so that its arrows and trough move the thumb the
// way they point whichever end holds the larger value.
int VScrollBar::indexOf(int value) const {
    return std::abs(value - m_top);
}

int VScrollBar::valueAt(int index) const {
    return m_bottom >= m_top ? m_top + index : m_top - index;
}

void VScrollBar::placeThumb() {
    m_placing = true;
    m_bar->setRange(0, std::abs(m_bottom - m_top));
    m_bar->setValue(indexOf(m_value));
    m_placing = false;
}

void VScrollBar::onBarValueChanged(int index) {
    if (m_placing)
        return;
    m_value = valueAt(index);
    if (m_bar->isSliderDown())
        emit scrolled();
    else
        emit changed();
}

void VScrollBar::onSliderPressed() {
    m_valueAtPress = m_value;
}

void VScrollBar::onSliderReleased() {
    if (m_value != m_valueAtPress)
        emit changed();
}

void VScrollBar::resizeEvent(QResizeEvent* event) {
    // The bar fills the whole place given to it, however narrow the style would draw it.
    m_bar->setGeometry(QRect(QPoint(0, 0), event->size()));
}
