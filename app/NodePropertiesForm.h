#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class TDocSet;
class TTreeNode;

// "Form Properties": the properties of the selected node, shown modally; OK closes it.
class TfrmNodeProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNodeProperties(QWidget* parent = nullptr);
    // Fills the window for the node; Show decides whether it is shown (tests leave it hidden).
    void ViewNodeProperties(const TTreeNode* Node, const TDocSet& DocSet, bool show = true);
    QStringList Lines() const;

private:
    QPlainTextEdit* memoProperties = nullptr;
};
