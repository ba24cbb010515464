#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

// The read-only report window of the main window: missing forms, errors, the package XML and
// the server log, with log-in data masked.
class TfrmErrors : public QDialog {
    Q_OBJECT
public:
    explicit TfrmErrors(QWidget* parent = nullptr);
    void AddStringList(const QStringList& S);
    void AddToReport(const QByteArray& S);
    // Sets caption and font, then shows the window modal without blocking the caller.
    void ShowReport(const QString& caption, const QStringList& lines, bool courier);
    QStringList Lines() const;
    // The masking done on activation; ctrlShift is whether both keys are held.
    void MaskLines(bool ctrlShift);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPlainTextEdit* memoError;
    QPushButton* btnClose;
};
