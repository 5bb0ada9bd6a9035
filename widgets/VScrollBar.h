// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QScrollBar;

// A vertical scroll bar whose value runs from the value at its top end to the value at its bottom
// end, either of which may be the larger. Arrow and trough clicks step by 1.
class VScrollBar : public QWidget {
    Q_OBJECT

public:
    VScrollBar(int topValue, int bottomValue, int value, QWidget* parent = nullptr);

    int value() const { return m_value; }
    // Raises changed() at once when the value differs; a value outside the range goes to its end.
    void setValue(int value);

    int topValue() const { return m_top; }
    int bottomValue() const { return m_bottom; }
    // Moves the top end; a value left outside the range goes to the new end and raises changed().
    void setTopValue(int topValue);

    bool accepts(int value) const;

    // The number the operator reads for a value, and the value for a number read; a screen
    // reader hears and sets the bar in these numbers. Without them the number is the value.
    using Conversion = int (*)(int);
    void setReadout(Conversion readoutOf, Conversion valueOf);
    int readoutOf(int value) const { return m_readoutOf(value); }
    int valueOf(int readout) const { return m_valueOf(readout); }

    QScrollBar* bar() const { return m_bar; }

signals:
    // The value changed by a click, a key, the end of a drag or code.
    void changed();
    // The thumb moved during a drag.
    void scrolled();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int clamped(int value) const;
    int indexOf(int value) const;
    int valueAt(int index) const;
    void placeThumb();
    void onBarValueChanged(int index);
    void onSliderPressed();
    void onSliderReleased();

    QScrollBar* m_bar;
    int m_top;
    int m_bottom;
    int m_value;
    int m_valueAtPress = 0;
    bool m_placing = false;
    Conversion m_readoutOf;
    Conversion m_valueOf;
};
