// SPDX-License-Identifier: MIT
#include "PanelWords.h"

namespace PanelWords {

namespace {

QString quotedCaption() {
    return u'"' + portCaption + u'"';
}

class ThroughTheList : public PortWords::WayBack {
public:
    QString retry(const QString& beforeRetry, int portNumber) const override {
        return beforeRetry + QStringLiteral(" choose \"Com") + QString::number(portNumber) +
               QStringLiteral(":\" again under ") + quotedCaption() + u'.';
    }
    QString reopen() const override {
        return QStringLiteral("The port is closed; choose it again under ") + quotedCaption() +
               QStringLiteral(" once the device is back.");
    }
    QString noPort() const override {
        return QStringLiteral("no serial port is open. Choose one under ") + quotedCaption() + u'.';
    }
    QString opensWhenBack() const override {
        return QStringLiteral(
            "The port is closed; it opens again by itself once the device is back.");
    }
    QString opensWhenThere() const override {
        return QStringLiteral("It opens again by itself once its device is there.");
    }
    QString useAnother(int portNumber) const override {
        return retry(QStringLiteral("To use the device there,"), portNumber);
    }
};

} // namespace

const PortWords::WayBack& wayBack() {
    static const ThroughTheList instance;
    return instance;
}

QString sendersCannotReach(const QString& why) {
    return QStringLiteral("vx731k-send cannot reach this panel: ") + why +
           QStringLiteral(". Commands from scripts do not reach its port while this panel has it "
                          "open, and a later start with these settings cannot bring this window "
                          "forward.");
}

} // namespace PanelWords
