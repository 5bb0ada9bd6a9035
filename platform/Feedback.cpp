// SPDX-License-Identifier: MIT
#include "Feedback.h"

#include <QApplication>
#include <QMessageBox>

namespace {
WarningPresenter& presenter() {
    static WarningPresenter instance;
    return instance;
}
BeepCounter& beepCounter() {
    static BeepCounter instance;
    return instance;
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
    box.setObjectName(QStringLiteral("WarningBox"));
    // Paths, device names, servers' words and lines of the settings file are shown as they
    // stand, never as markup.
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

void setWarningPresenter(WarningPresenter presenter_) {
    presenter() = std::move(presenter_);
}

void setBeepCounter(BeepCounter counter) {
    beepCounter() = std::move(counter);
}
