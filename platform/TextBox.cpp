#include "TextBox.h"

#include <QKeyEvent>

namespace {
constexpr int backspaceCode = 8;
constexpr int returnCode = 13;
constexpr int escapeCode = 27;
constexpr int firstPrintable = 0x20;
} // namespace

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {}

int TextBox::keyAsciiOf(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Backspace:
        return backspaceCode;
    case Qt::Key_Escape:
        return escapeCode;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return returnCode;
    default:
        break;
    }
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return 0;
    const QString text = event.text();
    if (text.size() != 1 || text.at(0).unicode() < firstPrintable)
        return 0;
    return text.at(0).unicode();
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    const int original = keyAsciiOf(*event);
    if (original == 0 || !m_keyPress) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    int keyAscii = original;
    m_keyPress(keyAscii);
    if (keyAscii == 0) {
        event->accept();
        return;
    }
    if (keyAscii == original) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent changed(event->type(), Qt::Key_unknown, Qt::NoModifier,
                      QString(QChar(static_cast<char16_t>(keyAscii))));
    QLineEdit::keyPressEvent(&changed);
    event->setAccepted(changed.isAccepted());
}
