// SPDX-License-Identifier: MIT
#include "Feedback.h"

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
WarningPresenter& presenter() {
    static WarningPresenter instance;
    return instance;
}
BeepCounter& beepCounter() {
    static BeepCounter instance;
    return instance;
}
PortWarningAnswerer& portWarningAnswerer() {
    static PortWarningAnswerer instance;
    return instance;
}
// The port warnings up now, innermost last.
QList<QPointer<QMessageBox>>& portWarnings() {
    static QList<QPointer<QMessageBox>> instance;
    return instance;
}
// Those of them that tell why the port did not open.
QList<QPointer<QMessageBox>>& openWarnings() {
    static QList<QPointer<QMessageBox>> instance;
    return instance;
}

void showBox(QWidget* parent, QMessageBox& box) {
    box.setObjectName(QStringLiteral("WarningBox"));
    // The text carries device paths and servers' words, never markup.
    box.setTextFormat(Qt::PlainText);
    if (parent && !parent->window()->isVisible()) {
        // Before the window is shown the box stands alone: centre it where the window will be,
        // not where Qt guesses a frame around an unmapped window.
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        QRect placed = box.geometry();
        placed.moveCenter(parent->window()->geometry().center());
        box.move(placed.topLeft());
    }
    box.exec();
}
} // namespace

QString applicationTitle() {
    return QStringLiteral("VX-731K Control Panel");
}

void Beep() {
    if (beepCounter())
        beepCounter()();
    else
        QApplication::beep();
}

void ShowWarning(QWidget* parent, const QString& text) {
    if (presenter()) {
        presenter()(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, applicationTitle(), text, QMessageBox::Ok, parent);
    showBox(parent, box);
}

PortWarningAnswer ShowPortWarning(QWidget* parent, const QString& text, bool ofTheOpen) {
    if (presenter()) {
        presenter()(text);
        return portWarningAnswerer() ? portWarningAnswerer()() : PortWarningAnswer::Ok;
    }
    QMessageBox box(QMessageBox::Warning, applicationTitle(), text, QMessageBox::Ok, parent);
    QPushButton* choose =
        box.addButton(QStringLiteral("Choose a device…"), QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    // With two buttons Qt gives the box no escape: Esc and the window's close answer OK.
    box.setEscapeButton(QMessageBox::Ok);
    portWarnings().append(&box);
    if (ofTheOpen)
        openWarnings().append(&box);
    showBox(parent, box);
    portWarnings().removeAll(&box);
    openWarnings().removeAll(&box);
    return box.clickedButton() == choose ? PortWarningAnswer::ChooseDevice : PortWarningAnswer::Ok;
}

void closePortWarnings() {
    for (const QPointer<QMessageBox>& box : portWarnings())
        if (box)
            box->done(QMessageBox::Ok);
}

void retellOpenWarnings(const QString& text) {
    for (const QPointer<QMessageBox>& box : openWarnings())
        if (box)
            box->setText(text);
}

void setWarningPresenter(WarningPresenter presenter_) {
    presenter() = std::move(presenter_);
}

void setPortWarningAnswerer(PortWarningAnswerer answerer) {
    portWarningAnswerer() = std::move(answerer);
}

void setBeepCounter(BeepCounter counter) {
    beepCounter() = std::move(counter);
}
