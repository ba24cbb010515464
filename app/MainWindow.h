#pragma once

#include <QMainWindow>

// The main window as far as it is built today: the caption start-up gives it and a File menu
// with Open and Exit.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    // Loads the named package (today: shows its name in the caption).
    void OpenPackage(const QString& fileName);

private:
    void OnFileOpen();
};
