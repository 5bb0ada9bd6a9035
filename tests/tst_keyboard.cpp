// SPDX-License-Identifier: MIT
// The keyboard as an operator uses it: the focus shows on every control, Return and Enter press
// a button once however long held, Delete edits a preset box, and a pasted or dropped timecode
// keeps its digits.
#include "line/SerialControl.h"
#include "support/PanelFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <tuple>

class Keyboard : public QObject {
    Q_OBJECT

private slots:
    void focusShows_data();
    void focusShows();
    void returnAndEnterPressAButton_data();
    void returnAndEnterPressAButton();
    void aHeldKeyPressesOnce_data();
    void aHeldKeyPressesOnce();
    void deleteEditsAPresetBox();
    void pastedTimecodeKeepsItsDigits_data();
    void pastedTimecodeKeepsItsDigits();
    void droppedTimecodeKeepsItsDigits();
    void wheelOverAnUnfocusedListChangesNothing();
};

namespace {

P731k& shown(PanelFixture& fixture) {
    P731k& panel = fixture.start();
    panel.showCentred();
    panel.activateWindow();
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&panel);
    return panel;
}

QWidget* focusTarget(P731k& panel, const QString& name) {
    QWidget* control = panel.findChild<QWidget*>(name);
    if (auto* bar = qobject_cast<VScrollBar*>(control))
        return bar->bar();
    return control;
}

} // namespace

void Keyboard::focusShows_data() {
    QTest::addColumn<QString>("control");
    for (const char* name : {"HpScroll", "VsScroll", "Run", "Hold", "GenMode", "Reset",
                             "BlankButton", "TCMode", "CommSel", "BlockFont", "TimeSet"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void Keyboard::focusShows() {
    QFETCH(QString, control);
    PanelFixture fixture;
    P731k& panel = shown(fixture);
    QWidget* target = focusTarget(panel, control);
    QVERIFY(target);
    // The other control takes the focus first, so that this one is drawn without it.
    QWidget* elsewhere = control == QLatin1String("Run") ? holdButton(panel) : runButton(panel);
    elsewhere->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(elsewhere->hasFocus());
    const QImage without = target->grab().toImage();
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());
    const QImage with = target->grab().toImage();
    QVERIFY2(with != without, "the control looks the same with and without the focus");

    // The ring is black and white, so it shows on any face: both appear where it is drawn.
    bool black = false;
    bool white = false;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                black = black || QColor(with.pixel(x, y)) == Qt::black;
                white = white || QColor(with.pixel(x, y)) == Qt::white;
            }
    if (control != QLatin1String("TimeSet")) // a text box shows its own focus frame
        QVERIFY2(black && white, "no black and white ring where the focus shows");
}

void Keyboard::returnAndEnterPressAButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space, as before") << int(Qt::Key_Space) << int(Qt::NoModifier);
}

void Keyboard::returnAndEnterPressAButton() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    PanelFixture fixture;
    P731k& panel = shown(fixture);
    QTRY_VERIFY(runButton(panel)->hasFocus());
    QTest::keyClick(runButton(panel), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(fixture.line(1).readFor(), frame("\x01\x03"));
    // Ctrl+Return is no press.
    QTest::keyClick(runButton(panel), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(fixture.line(1).readFor(), QByteArray());
}

void Keyboard::aHeldKeyPressesOnce_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    // Times of the key going down and up by turns, the first down.
    QTest::addColumn<QList<quint64>>("times");
    // Whether the events between the first and the last carry Qt's auto-repeat mark.
    QTest::addColumn<bool>("marked");
    QTest::addColumn<int>("presses");
    const QList<quint64> held{1000, 1530, 1530, 1563, 1563, 1596, 1596, 1700};
    const QList<quint64> twice{1000, 1100, 1400, 1500};
    for (const auto& [name, key, modifiers, text] :
         {std::tuple{"Return", Qt::Key_Return, Qt::NoModifier, "\r"},
          std::tuple{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r"},
          std::tuple{"Space", Qt::Key_Space, Qt::NoModifier, " "}}) {
        QTest::addRow("%s held, its repeats marked", name)
            << int(key) << int(modifiers) << text << held << true << 1;
        // As X11 gives them: each repeat a release and a press at one time.
        QTest::addRow("%s held, its repeats unmarked", name)
            << int(key) << int(modifiers) << text << held << false << 1;
        QTest::addRow("%s pressed twice", name)
            << int(key) << int(modifiers) << text << twice << false << 2;
    }
}

// One time down is one frame, whatever Qt marks as a repeat.
void Keyboard::aHeldKeyPressesOnce() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QList<quint64>, times);
    QFETCH(bool, marked);
    QFETCH(int, presses);
    PanelFixture fixture;
    P731k& panel = shown(fixture);
    QTRY_VERIFY(runButton(panel)->hasFocus());
    for (qsizetype i = 0; i < times.size(); ++i) {
        const bool repeat = marked && i > 0 && i < times.size() - 1;
        QKeyEvent event(i % 2 == 0 ? QEvent::KeyPress : QEvent::KeyRelease, key,
                        Qt::KeyboardModifiers(modifiers), text, repeat);
        event.setTimestamp(times.at(i));
        QApplication::sendEvent(runButton(panel), &event);
    }
    QCOMPARE(fixture.line(1).readFor(), frame("\x01\x03").repeated(presses));
}

void Keyboard::deleteEditsAPresetBox() {
    PanelFixture fixture;
    P731k& panel = shown(fixture);
    for (TextBox* box : {timePresetBox(panel), userPresetBox(panel)}) {
        box->setFocus();
        QTest::keyClicks(box, "1234");
        box->setCursorPosition(1);
        // As X11 gives it: the key Delete with the text 0x7F.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
        QApplication::sendEvent(box, &press);
        QCOMPARE(box->text(), QStringLiteral("134"));
        QTest::keyClick(box, Qt::Key_Delete, Qt::KeypadModifier);
        QCOMPARE(box->text(), QStringLiteral("14"));
        // Other keys keep their rules: a letter is swallowed, Esc empties the box.
        QTest::keyClick(box, Qt::Key_A);
        QCOMPARE(box->text(), QStringLiteral("14"));
        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(box->text(), QString());
    }
}

void Keyboard::pastedTimecodeKeepsItsDigits_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("kept");
    QTest::newRow("colons") << "12:34:56:78"
                            << "12345678";
    QTest::newRow("dashes") << "12-34-56-78"
                            << "12345678";
    QTest::newRow("dots") << "12.34.56.78"
                          << "12345678";
    QTest::newRow("digits") << "87654321"
                            << "87654321";
    QTest::newRow("a letter among them") << "12:34:5a:78"
                                         << "";
    QTest::newRow("a blank inside") << "12 34 56 78"
                                    << "";
    QTest::newRow("a comma") << "12,34,56,78"
                             << "";
}

void Keyboard::pastedTimecodeKeepsItsDigits() {
    QFETCH(QString, clipboard);
    QFETCH(QString, kept);
    PanelFixture fixture;
    P731k& panel = fixture.start();
    QApplication::clipboard()->setText(clipboard);
    QTest::keyClick(timePresetBox(panel), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(timePresetBox(panel)->text(), kept);
    QTest::keyClick(userPresetBox(panel), Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(userPresetBox(panel)->text(), kept);
    timeSetButton(panel)->click();
    QCOMPARE(fixture.line(1).readFor(),
             kept.isEmpty() ? QByteArray() : frame(kept.toLatin1() + '\x01'));
}

void Keyboard::droppedTimecodeKeepsItsDigits() {
    PanelFixture fixture;
    P731k& panel = shown(fixture);
    for (const auto& [text, kept] : {std::pair{"23.59.59.29", "23595929"}, {"12:3x", ""}}) {
        timePresetBox(panel)->clear();
        QMimeData data;
        data.setText(QString::fromLatin1(text));
        const QPointF at(10, 5);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(timePresetBox(panel), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(timePresetBox(panel), &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(timePresetBox(panel), &drop);
        QCOMPARE(timePresetBox(panel)->text(), QString::fromLatin1(kept));
    }
}

void Keyboard::wheelOverAnUnfocusedListChangesNothing() {
    PanelFixture fixture;
    P731k& panel = shown(fixture);
    QTRY_VERIFY(runButton(panel)->hasFocus());
    const QByteArray before = fixture.settingsBytes();
    const auto turn = [](QWidget* list) {
        const QPointF at(list->width() / 2.0, list->height() / 2.0);
        QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &wheel);
    };
    for (DropDownList* list : {portList(panel), generatorModeList(panel), windowModeList(panel),
                               displayModeList(panel)}) {
        const int index = list->listIndex();
        turn(list);
        QCOMPARE(list->listIndex(), index);
        QVERIFY(!list->hasFocus());
    }
    QVERIFY(serialControl(panel)->isOpen());
    QCOMPARE(panel.portNumber(), 1);
    QCOMPARE(fixture.settingsBytes(), before);
    QCOMPARE(fixture.line(2).readFor(), QByteArray());
    QCOMPARE(fixture.warnings, QStringList());

    // With the focus the wheel picks the next entry, as the arrow keys do.
    generatorModeList(panel)->setFocus();
    QTRY_VERIFY(generatorModeList(panel)->hasFocus());
    turn(generatorModeList(panel));
    QCOMPARE(generatorModeList(panel)->listIndex(), 4);
}

QTEST_MAIN(Keyboard)
#include "tst_keyboard.moc"
