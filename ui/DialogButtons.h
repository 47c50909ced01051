#pragma once
// The "Ok" and "Cancel" buttons at the bottom right of a dialog.

class QBoxLayout;
class QDialog;
class QPushButton;

// Adds the row of buttons to `layout` and returns "Ok" (OkBtn), whose action
// is the caller's; "Cancel" (CancelBtn) rejects the dialog. Neither is a
// default button unless the caller makes it one.
QPushButton* AddOkCancelButtons(QDialog& dialog, QBoxLayout& layout);
