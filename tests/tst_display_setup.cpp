// SPDX-License-Identifier: MIT
// The display set-up's payload: one byte a field in the unit's order (window, display, vpos,
// vsize, hsize, hpos), and back from a payload of the set-up's length only.
#include "protocol/DisplaySetup.h"

#include <QTest>

class DisplaySetupTest : public QObject {
    Q_OBJECT

private slots:
    void payloadHoldsEachFieldInItsPlace_data();
    void payloadHoldsEachFieldInItsPlace();
    void onlyASetUpsLengthReadsBack_data();
    void onlyASetUpsLengthReadsBack();
};

Q_DECLARE_METATYPE(DisplaySetup)

void DisplaySetupTest::payloadHoldsEachFieldInItsPlace_data() {
    QTest::addColumn<DisplaySetup>("setup");
    QTest::addColumn<QByteArray>("payload");
    // Every field distinct, so a field in another's place shows.
    QTest::newRow("distinct fields")
        << DisplaySetup{.window = 1, .display = 2, .vpos = 6, .vsize = 3, .hsize = 15, .hpos = 123}
        << QByteArray::fromHex("010206030F7B");
    QTest::newRow("each field's top")
        << DisplaySetup{.window = 3, .display = 3, .vpos = 63, .vsize = 3, .hsize = 15, .hpos = 194}
        << QByteArray::fromHex("03033F030FC2");
    QTest::newRow("each field's bottom")
        << DisplaySetup{.window = 0, .display = 0, .vpos = 6, .vsize = 1, .hsize = 4, .hpos = 1}
        << QByteArray::fromHex("000006010401");
    // SET TO DEFAULTS: Hpos 10, Vpos 10, Hsize 4, Vsize 1, Solid (Background), Stacked.
    QTest::newRow("the unit's defaults")
        << unitDisplayDefaults << QByteArray::fromHex("03010A01040A");
}

void DisplaySetupTest::payloadHoldsEachFieldInItsPlace() {
    QFETCH(DisplaySetup, setup);
    QFETCH(QByteArray, payload);
    QCOMPARE(setup.payload().toHex(' '), payload.toHex(' '));
    const std::optional<DisplaySetup> read = DisplaySetup::fromPayload(payload);
    QVERIFY(read);
    QVERIFY(*read == setup);
}

void DisplaySetupTest::onlyASetUpsLengthReadsBack_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("five bytes") << QByteArray::fromHex("03010A0104");
    QTest::newRow("seven bytes") << QByteArray::fromHex("03010A01040A00");
}

void DisplaySetupTest::onlyASetUpsLengthReadsBack() {
    QFETCH(QByteArray, payload);
    QVERIFY(!DisplaySetup::fromPayload(payload));
}

QTEST_APPLESS_MAIN(DisplaySetupTest)
#include "tst_display_setup.moc"
