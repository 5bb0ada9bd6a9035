// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>
#include <functional>

// A one-line text box whose typed characters pass through a KeyPress handler first. The handler
// gets the character's code and may change it; a code changed to 0 is swallowed.
class TextBox : public QLineEdit {
    Q_OBJECT

public:
    using KeyPressHandler = std::function<void(int& keyAscii)>;

    explicit TextBox(QWidget* parent = nullptr);

    void setKeyPressHandler(KeyPressHandler handler) { m_keyPress = std::move(handler); }

    // Text that arrives whole (pasted by key, menu or middle button, or dropped) passes through
    // this filter before the box takes it; the box's validator still has the last word.
    using PasteFilter = std::function<QString(const QString& text)>;
    void setPasteFilter(PasteFilter filter) { m_pasteFilter = std::move(filter); }

    // The character code that KeyPress sees for a key, or 0 for keys that type no character
    // (cursor keys, Delete, shortcuts with Ctrl), which keep their usual effect.
    static int keyAsciiOf(const QKeyEvent& event);
    // Those of the keys that type no printable character but have a code.
    static constexpr int backspaceCode = 8;
    static constexpr int returnCode = 13;
    static constexpr int escapeCode = 27;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void pasteFiltered(const QString& text);
    // Text set whole past the keys (an assistive technology's edit) meets the validator too:
    // what it refuses is undone.
    void keepValidText(const QString& text);

    KeyPressHandler m_keyPress;
    PasteFilter m_pasteFilter;
    QString m_validText;
};
