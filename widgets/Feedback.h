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

// What the operator answered a warning about a port that is not open.
enum class PortWarningAnswer { Ok, ChooseDevice };

// A warning box about a port that is not open, with "Choose a device…" beside OK. It closes by
// itself, as if OK were pressed, when closePortWarnings() runs while it is up (its device came
// back). A box that tells why the port did not open (ofTheOpen) takes the words of each later
// failure of that open that retellOpenWarnings() gives while it is up.
PortWarningAnswer ShowPortWarning(QWidget* parent, const QString& text, bool ofTheOpen = false);
void closePortWarnings();
void retellOpenWarnings(const QString& text);

// Tests answer the box themselves: while a presenter is set, it gets each box's text in place of
// the operator, and the beep is counted instead of sounded.
using WarningPresenter = std::function<void(const QString& text)>;
void setWarningPresenter(WarningPresenter presenter);
// What a presented port warning answers; OK while none is set.
using PortWarningAnswerer = std::function<PortWarningAnswer()>;
void setPortWarningAnswerer(PortWarningAnswerer answerer);
using BeepCounter = std::function<void()>;
void setBeepCounter(BeepCounter counter);

// The title of every warning box.
QString applicationTitle();
