#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TDocSet;
class TfrmWeb;

// "Email Documents": the document server e-mails the chosen forms of the set to the recipients,
// who fetch them from the server. Normal mode sends the "Configure" request built from the
// window; e-sign mode sends the fixed processing request.
class TfrmEmailViaQXR : public QDialog {
    Q_OBJECT
public:
    enum TColumn { colSend = 0, colDescription, colBorrower, colAnnotate, colFormName, colFormat, colCount };

    explicit TfrmEmailViaQXR(TfrmWeb& web, QWidget* parent = nullptr);

    void SetDocSet(TDocSet* aDocSet) { fDocSet = aDocSet; }
    bool IsESign() const { return fIsESign; }
    void SetIsESign(bool on) { fIsESign = on; }
    // Chooses the "eDisclosure Delivery" button of the e-sign panel.
    void ChooseDisclosureDelivery();
    int FormCountToEmail() const { return fformCountToEmail; }
    int DefaultFormCount() const { return fDefaultFormCount; }
    // Counts the ticked rows and sets the two "all" boxes from the grid.
    void Recount();
    // The Send button: the checks, the request, the answer, the remembered addresses.
    void Send();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void PlaceDaysEdit();
    void Activate();
    void SetColumnForAll(int column, bool on);
    void DaysEdited();
    void RememberChoices();

    TfrmWeb& fWeb;
    TDocSet* fDocSet = nullptr;
    bool fIsESign = false;
    int fformCountToEmail = 0;
    int fDefaultFormCount = 0;
    bool fhasAttachments = false;

    QComboBox* cbxTo = nullptr;
    QComboBox* cbxCC = nullptr;
    QLineEdit* edSubject = nullptr;
    QPlainTextEdit* edBody = nullptr;
    QCheckBox* cbxRequirePassword = nullptr;
    QLineEdit* edPassword = nullptr;
    QCheckBox* chkExpires = nullptr;
    QLineEdit* edDays = nullptr;
    QCheckBox* cbxEmailReadReceipt = nullptr;
    QCheckBox* chkSendCopyToMe = nullptr;
    QCheckBox* chkSelectAll = nullptr;
    QCheckBox* chkAnnotate = nullptr;
    QGroupBox* pnleSign = nullptr;
    QRadioButton* rgSecureLink = nullptr;
    QRadioButton* rgeDisclosureDelivery = nullptr;
    QCheckBox* cbEnableVidovErir = nullptr;
    QTableWidget* grdEmail = nullptr;
    QPushButton* btnSend = nullptr;
};
