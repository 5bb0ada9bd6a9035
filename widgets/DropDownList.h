// SPDX-License-Identifier: MIT
#pragma once

#include <QComboBox>

// A closed list of fixed entries that the operator can only pick from. It emits chosen() when the
// operator picks an entry, the selected one included, and at once, nested, when code sets the
// selected position; picked() only for the operator's pick. The wheel picks an entry only while
// the list has the focus.
class DropDownList : public QComboBox {
    Q_OBJECT

public:
    explicit DropDownList(const QStringList& entries, QWidget* parent = nullptr);

    int listIndex() const { return currentIndex(); }
    void setListIndex(int index);
    bool accepts(int index) const { return index >= -1 && index < count(); }

    int itemDataAt(int index) const { return itemData(index).toInt(); }
    void setItemDataAt(int index, int data) { setItemData(index, data); }

signals:
    void picked();
    void chosen();

protected:
    // A turn of the wheel over a list that the operator is not working with changes nothing.
    void wheelEvent(QWheelEvent* event) override;
};
