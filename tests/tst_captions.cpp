// SPDX-License-Identifier: MIT
// Every caption, list entry and readout fits inside its control's content rectangle in the font
// the system actually resolves. CTest runs this with the normal fonts, with a font configuration
// that offers only DejaVu Sans (VX731K_EXPECT_FAMILY then names it), and at scale 2.
#include "support/PanelFixture.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QStyleOption>
#include <QTest>

class Captions : public QObject {
    Q_OBJECT

private slots:
    void fitTheirControls();
    void placesAndSizesStay();
};

namespace {

struct Text {
    QWidget* control;
    QString text;
    QRect room;
};

QList<Text> textsOf(P731k& panel) {
    QList<Text> texts;
    for (QPushButton* button : panel.findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        texts.append(
            {button, button->text(),
             button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button)});
    }
    for (QCheckBox* box : panel.findChildren<QCheckBox*>()) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        texts.append({box, box->text(),
                      box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box)});
    }
    for (DropDownList* list : panel.findChildren<DropDownList*>()) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.frame = true;
        const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, list);
        for (int i = 0; i < list->count(); ++i)
            texts.append({list, list->itemText(i), field});
    }
    for (QLabel* label : panel.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.append({label, label->text(), label->contentsRect()});
    for (QGroupBox* group : panel.findChildren<QGroupBox*>())
        texts.append({group, group->title(), group->rect()});
    // The widest numbers the readouts show.
    for (QLineEdit* readout : {hPositionReadout(panel), vPositionReadout(panel),
                               hSizeReadout(panel), vSizeReadout(panel)})
        texts.append({readout, QStringLiteral("194"), readout->contentsRect()});
    return texts;
}

} // namespace

void Captions::fitTheirControls() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    const QString expected = qEnvironmentVariable("VX731K_EXPECT_FAMILY");
    const QList<Text> texts = textsOf(panel);
    QVERIFY(texts.size() > 40);
    for (const Text& text : texts) {
        const QFontInfo resolved(text.control->font());
        if (!expected.isEmpty())
            QCOMPARE(resolved.family(), expected);
        const QFontMetricsF metrics(text.control->font());
        const QString what = QStringLiteral("%1 \"%2\" in %3 %4pt: %5 x %6 in %7 x %8")
                                 .arg(text.control->objectName(), text.text, resolved.family())
                                 .arg(text.control->font().pointSizeF())
                                 .arg(metrics.horizontalAdvance(text.text))
                                 .arg(metrics.height())
                                 .arg(text.room.width())
                                 .arg(text.room.height());
        QVERIFY2(metrics.horizontalAdvance(text.text) <= text.room.width(), qPrintable(what));
        QVERIFY2(metrics.height() <= text.room.height() + 1, qPrintable(what));
    }
}

void Captions::placesAndSizesStay() {
    // Fitting changes fonts only: the window and its controls keep the table's pixels.
    PanelFixture fixture;
    P731k& panel = fixture.start();
    QCOMPARE(panel.size(), QSize(632, 416));
    QCOMPARE(portCaption(panel)->geometry(), QRect(200, 16, 65, 17));
    QCOMPARE(windowModeCaption(panel)->geometry(), QRect(16, 216, 89, 17));
    QCOMPARE(defaultsButton(panel)->geometry(), QRect(176, 352, 137, 25));
}

QTEST_MAIN(Captions)
#include "tst_captions.moc"
