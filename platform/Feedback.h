// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

class QWidget;

// The system beep.
void Beep();

// A modal warning box with the exclamation icon, one OK button and the application's title, its
// text shown as plain text; it returns once the operator has pressed OK.
void ShowWarning(QWidget* parent, const QString& text);

// Tests answer the box themselves: while a presenter is set, it gets each box's text in place of
// the operator, and the beep is counted instead of sounded.
using WarningPresenter = std::function<void(const QString& text)>;
void setWarningPresenter(WarningPresenter presenter);
using BeepCounter = std::function<void()>;
void setBeepCounter(BeepCounter counter);

// The title of every warning box.
QString applicationTitle();
