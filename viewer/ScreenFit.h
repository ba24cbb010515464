#pragma once

class QDialog;

// A dialog that fits the screen it opens on. Where its contents are taller or wider than the
// screen's available area (a small screen, or a large scale factor), they scroll inside the
// dialog and its buttons stay below them, in reach; otherwise it looks as it was laid out.
// The dialog's layout must be a box layout holding its QDialogButtonBox.
void FitToScreen(QDialog* dialog);
