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

    // The character code that KeyPress sees for a key, or 0 for keys that type no character
    // (cursor keys, Delete, shortcuts with Ctrl), which keep their usual effect.
    static int keyAsciiOf(const QKeyEvent& event);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    KeyPressHandler m_keyPress;
};
