#pragma once

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

// "Save plan code order": asks for the plan code of a set that has none, or lists the stored
// stacking orders so that one can be deleted.
class TfrmPlanCodeOrder : public QDialog {
    Q_OBJECT
public:
    // file: the stacking-order file the window reads and writes.
    explicit TfrmPlanCodeOrder(const QString& file, QWidget* parent = nullptr);

    // The plan-code question; the entered code is PlanCode() when the result is Accepted.
    int SaveNewPlanCode();
    // The list of stored orders with its Delete button.
    int DeletePlanCode();
    QString PlanCode() const;
    // Reads the file's entries into fPlanCodes and the grid (done each time the window shows).
    void LoadPlanCodes();
    // Removes the selected row's plan code from the list and from the file.
    void DeleteSelected();

    QStringList fPlanCodes;
    QLineEdit* edPlanCode = nullptr;
    QTableWidget* sgPlanCodes = nullptr;
    QPushButton* btnDelete = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString fFile;
    QWidget* pnlPlanCode = nullptr;
    QWidget* pnlPlanCodes = nullptr;
};
