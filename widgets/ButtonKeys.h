// SPDX-License-Identifier: MIT
#pragma once

class QAbstractButton;

// Return and Enter press the button while it has the focus, as Space does.
void pressOnReturn(QAbstractButton* button);
