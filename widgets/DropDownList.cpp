// SPDX-License-Identifier: MIT
#include "DropDownList.h"

#include <QWheelEvent>

DropDownList::DropDownList(const QStringList& entries, QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    addItems(entries);
    setCurrentIndex(-1);
    // The wheel neither takes the focus nor, without it, changes the entry.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::activated, this, [this] {
        emit picked();
        emit chosen();
    });
}

void DropDownList::setListIndex(int index) {
    setCurrentIndex(index);
    emit chosen();
}

void DropDownList::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
