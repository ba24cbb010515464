#pragma once

#include <QStringList>

class TDocSet;
class TTreeNode;

// The lines of the "Form Properties" window for a tree node: format, description, borrower,
// page size, the form's flags, where the node is in its form, and what the user may do.
QStringList NodePropertiesLines(const TTreeNode* node, const TDocSet& set);
