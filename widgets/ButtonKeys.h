// SPDX-License-Identifier: MIT
#pragma once

class QAbstractButton;

// Return and Enter press the button while it has the focus, as Space does: once for each time
// the key goes down, however long it is held.
void pressOnReturn(QAbstractButton* button);
