#include "DropDownList.h"

DropDownList::DropDownList(const QStringList& entries, QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    addItems(entries);
    setCurrentIndex(-1);
    connect(this, &QComboBox::activated, this, &DropDownList::Click);
}

void DropDownList::setListIndex(int index) {
    setCurrentIndex(index);
    emit Click();
}
