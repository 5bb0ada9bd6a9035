// SPDX-License-Identifier: MIT
#include "TextBox.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QValidator>

namespace {
constexpr int firstPrintable = 0x20;
constexpr int deleteCode = 0x7F;
} // namespace

// Routing textChanged here puts every change of the text, including text set whole by code or by
// an assistive technology, before the validator, not only typed keys.
TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, &TextBox::keepValidText);
}

// The validator may rewrite the string and the position it is given, so it gets copies. Only
// Invalid is refused; Intermediate text is kept. The setText() call raises textChanged again,
// which re-enters here with the last text that was kept.
void TextBox::keepValidText(const QString& text) {
    QString candidate = text;
    int position = 0;
    if (validator() && validator()->validate(candidate, position) == QValidator::Invalid) {
        setText(m_validText);
        return;
    }
    m_validText = text;
}

// Backspace, Escape and Return or Enter get their codes before the modifier test, so
// Ctrl+Backspace still reports 8. Any other key with Ctrl or Meta gives 0. Otherwise the key's
// single text character is its code, so Shift+A gives "A" and returns 65. Control characters,
// Delete and text longer than one code unit give 0.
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
    // Delete (X11 gives it the text 0x7F) edits; it is no typed character.
    if (event.key() == Qt::Key_Delete || text.size() != 1 ||
        text.at(0).unicode() < firstPrintable || text.at(0).unicode() == deleteCode)
        return 0;
    return text.at(0).unicode();
}

// insert() replaces any selection at the cursor, and the change then passes the validator through
// textChanged.
void TextBox::pasteFiltered(const QString& text) {
    if (isReadOnly())
        return;
    insert(m_pasteFilter ? m_pasteFilter(text) : text);
}

// Without a filter, the stock menu is shown. With one, the standard paste action is rewired.
// disconnect() drops its own paste so that only the filtered one runs. The menu is freed on close
// because popup() does not wait for it.
void TextBox::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_pasteFilter) {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        paste->disconnect();
        connect(paste, &QAction::triggered, this,
                [this] { pasteFiltered(QGuiApplication::clipboard()->text()); });
    }
    menu->popup(event->globalPos());
}

// A drop that carries no text goes through unfiltered. For text, QLineEdit handles a copy of the
// event that carries the filtered text. The copy's acceptance and drop action are then passed back
// to the original event, so the drag source learns the outcome.
void TextBox::dropEvent(QDropEvent* event) {
    if (!m_pasteFilter || !event->mimeData()->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    QMimeData filtered;
    filtered.setText(m_pasteFilter(event->mimeData()->text()));
    QDropEvent copy(event->position(), event->possibleActions(), &filtered, event->buttons(),
                    event->modifiers(), event->type());
    QLineEdit::dropEvent(&copy);
    event->setAccepted(copy.isAccepted());
    if (copy.isAccepted())
        event->setDropAction(copy.dropAction());
}

void TextBox::mouseReleaseEvent(QMouseEvent* event) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A middle-button paste happens only where the clipboard has a selection. The event is
    // accepted here so that QLineEdit does not paste the same text a second time, unfiltered.
    if (m_pasteFilter && event->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
        pasteFiltered(clipboard->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    // The paste shortcut is checked first, so its text goes through the filter and never through
    // the KeyPress handler.
    if (m_pasteFilter && event->matches(QKeySequence::Paste)) {
        pasteFiltered(QGuiApplication::clipboard()->text());
        event->accept();
        return;
    }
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
    // A changed code is typed as that character. For example, a handler that turns 97 into 65
    // inserts "A". Modifiers are dropped from the new event.
    QKeyEvent changed(event->type(), Qt::Key_unknown, Qt::NoModifier,
                      QString(QChar(static_cast<char16_t>(keyAscii))));
    QLineEdit::keyPressEvent(&changed);
    event->setAccepted(changed.isAccepted());
}
