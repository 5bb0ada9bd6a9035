// SPDX-License-Identifier: MIT
#include "ButtonKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace {

// Space and Select press a button in QAbstractButton with any modifiers; Return and Enter only
// alone here, so that Ctrl+Return stays no press.
bool pressesTheButton(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Space || key.key() == Qt::Key_Select)
        return true;
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           modifiers == Qt::NoModifier;
}

class ReturnPresses : public QObject {
public:
    explicit ReturnPresses(QAbstractButton* button) : QObject(button), m_button(button) {}

protected:
    // The button is clicked as its key goes down, Space's too (QAbstractButton clicks on
    // Space's release): a held key's repeats come as releases and presses, which X11 gives with
    // one time for the pair, and Qt's xcb input marks as repeats only when the press is already
    // queued behind the release. A press at its key's last release's time is such a repeat.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_button ||
            (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!pressesTheButton(*key))
            return false;
        if (event->type() == QEvent::KeyRelease) {
            m_released = {key->key(), key->timestamp()};
            return true;
        }
        // Events made without a time (0: synthesized ones) are judged by Qt's mark alone.
        const bool repeat =
            key->isAutoRepeat() || (key->timestamp() != 0 && m_released.key == key->key() &&
                                    m_released.time == key->timestamp());
        m_released = {};
        if (!repeat)
            m_button->click();
        return true;
    }

private:
    struct Release {
        int key = 0;
        quint64 time = 0;
    };
    QAbstractButton* m_button;
    Release m_released;
};

} // namespace

void pressOnReturn(QAbstractButton* button) {
    button->installEventFilter(new ReturnPresses(button));
}
