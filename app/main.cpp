#include "platform/Log.h"
#include "app/MainLogic.h"
#include "app/FindBar.h"
#include "app/MainWindow.h"
#include "app/WebForm.h"
#include "app/EmailForm.h"
#include "app/LoginForm.h"
#include <QComboBox>
#include <QLineEdit>
#include <functional>
#include "server/LiveUpdateChecks.h"
#include "server/ServerAddresses.h"
#include "platform/Permissions.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "app/WidgetPrompt.h"
#include "platform/CommandLine.h"
#include "platform/UserFolders.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include "app/OptionsForm.h"
#include "print/PrinterDlg.h"
#include "viewer/PageForm.h"

namespace {

// Shows a modal window of the screenshot run: once it is up, prepare fills it, then it is grabbed
// into file and closed; run opens it.
void GrabModal(QDialog* dialog, const QString& file, const std::function<void()>& prepare,
               const std::function<void()>& run) {
    QTimer::singleShot(700, dialog, [=] {
        if (prepare)
            prepare();
        QTimer::singleShot(400, dialog, [=] {
            dialog->grab().save(file);
            dialog->reject();
        });
    });
    run();
}

// The server windows as a user meets them: the pickup, the log-in and the e-mail window.
void GrabServerWindows(TfrmMain& window, const QString& screenshot) {
    TfrmWeb* web = window.WebForm();
    GrabModal(
        web, screenshot + "-netparcels.png",
        [web] {
            if (auto* code = web->findChild<QLineEdit*>("edNetparcelsCode"))
                code->setText("DEMO-4711");
        },
        [&window] { window.GetNetparcels(); });
    TfrmLogin* login = window.LoginForm();
    GrabModal(
        login, screenshot + "-login.png",
        [login] {
            if (auto* email = login->findChild<QLineEdit*>("edUsername"))
                email->setText("demo@quillory.example");
        },
        [&window, login] { login->DoAuthenticate(window.DocSet()); });
    if (TDocSet* set = window.DocSet()) {
        for (int i = 0; i < set->fForms.Count(); ++i)
            if (TDocSetForm* form = set->Form(i); form && i < 2)
                form->fSelected = true;
        TfrmEmailViaQXR* email = window.EmailForm();
        email->SetIsESign(false);
        email->SetDocSet(set);
        GrabModal(
            email, screenshot + "-email.png",
            [email] {
                if (auto* to = email->findChild<QComboBox*>("cbxTo"))
                    to->setCurrentText("jane.doe@example.com");
            },
            [email] { email->exec(); });
    }
}

// The find bar with the hits of a word over the tree, and the page of the first hit with the
// word highlighted; then the program ends.
void GrabFind(TfrmMain& window, const QString& screenshot) {
    TFindBar* bar = window.FindBar();
    window.resize(window.width() + 200, 640);
    bar->Open();
    QObject::connect(
        bar, &TFindBar::searchDone, &window,
        [&window, bar, screenshot] {
            QTimer::singleShot(300, &window, [&window, bar, screenshot] {
                window.grab().save(screenshot + "-find.png");
                TPageForm::SetZoom(50);
                bar->OpenChosen();
                QTimer::singleShot(800, &window, [&window, screenshot] {
                    if (!window.Pages().empty())
                        window.Pages().back()->grab().save(screenshot + "-find-page.png");
                    window.CloseAnyOpenForms();
                    window.close();
                });
            });
        },
        Qt::SingleShotConnection);
    bar->Field()->setText("borrower");
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Hidden switches for development: the screenshot script grabs the windows into PNG files
    // and ends; --server and --ca point the program at a local document server, --update-key
    // names the public key its updates are signed with.
    auto takeSwitch = [&arguments](const QString& name) {
        for (int i = 1; i < arguments.size(); ++i)
            if (arguments[i].startsWith(name)) {
                const QString value = arguments[i].mid(name.size());
                arguments.removeAt(i);
                return value;
            }
        return QString();
    };
    if (AsksForUsage(arguments)) {
        std::fputs(CommandLineUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    const QString screenshot = takeSwitch("--screenshot=");
    const QString serverBase = takeSwitch("--server=");
    const QString serverCa = takeSwitch("--ca=");
    const QString updateKey = takeSwitch("--update-key=");
    SetCommandLine(arguments);

    // Every run writes its log, from the start, to the folder About names for logs.
    const std::unique_ptr<TQXRLog> log = OpenProgramLog("Folioview");
    SetProgramLog(log.get());
    LogLine(QString("Folioview : version %1, started with: %2").arg(FOLIO_VERSION, arguments.mid(1).join(' ')));

    // The form browser shares its drawing context with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setApplicationName("Folioview");
    app.setOrganizationName("Quillory");
    TWidgetPrompt prompt;
    SetPrompt(&prompt);

    if (FirstArgument().contains(u'?')) {
        ShowCommandLineHelp();
        return 0;
    }

    TQXRRegistry registry;
    SetQXRRegistry(&registry);
    registry.StartDatabaseMode(SwitchPresent("/DEBUG"));
    if (!UserMayRunFolioview()) {
        SetQXRRegistry(nullptr);
        return 0;
    }

    const bool showInTaskBar = !SwitchPresent("/NoTaskBar");
    LogLine("Folioview : About to Initialize");
    LogLine("Folioview : Create Tree Form");
    int rc = 0;
    {
        const TServerAddresses stored = TServerAddresses::FromSettings();
        TfrmMain window(serverBase.isEmpty() ? stored : stored.WithBase(serverBase));
        if (!serverCa.isEmpty() && !window.WebForm()->Flows().QXRWebCopy.AddCaCertificateFile(serverCa))
            ShowMessageBox("No certificate in " + serverCa, TMessageKind::Error);
        if (!updateKey.isEmpty()) {
            QString why;
            if (const std::optional<QByteArray> key = ReadUpdateKeyFile(updateKey, why))
                window.WebForm()->Flows().fUpdateKey = *key;
            else
                ShowMessageBox("No update key: " + why, TMessageKind::Error);
        }
        if (!showInTaskBar)
            window.setWindowFlag(Qt::Tool); // tool windows get no task-bar button
        window.StartUp(screenshot.isEmpty());
        // A viewer is no window of its own to the application: its closing ends the program here.
        QObject::connect(&window, &TfrmMain::viewingAloneDone, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        window.ShowAfterStartUp();
        if (!screenshot.isEmpty()) {
            QTimer::singleShot(800, &window, [&] {
                window.grab().save(screenshot + "-main.png");
                // The first page of the first form of more than one page.
                const TDocTreeModel* tree = window.TreeModel();
                for (TTreeNode* n = tree->Root(); n; n = tree->Next(n))
                    if (n->info.fNodeType == ntPage) {
                        window.SelectNodes({n});
                        break;
                    }
                window.ProcessSelectedNodes(TWhatToDo::ViewIt);
                QTimer::singleShot(800, &window, [&] {
                    if (!window.Pages().empty())
                        window.Pages().front()->grab().save(screenshot + "-viewer.png");
                    window.CloseAnyOpenForms();
                    window.PrimePrinterDialog(TWhatToPrint::All);
                    window.PrinterDlg()->show();
                    QTimer::singleShot(800, &window, [&] {
                        window.PrinterDlg()->grab().save(screenshot + "-printer.png");
                        window.PrinterDlg()->hide();
                        window.OptionsDlg()->show();
                        QTimer::singleShot(800, &window, [&] {
                            window.OptionsDlg()->grab().save(screenshot + "-options.png");
                            if (auto* tabs = window.OptionsDlg()->findChild<QTabWidget*>("pgOptions"))
                                tabs->setCurrentIndex(TfrmOptions::tabSystem);
                            QTimer::singleShot(500, &window, [&] {
                                window.OptionsDlg()->grab().save(screenshot + "-options-system.png");
                                window.OptionsDlg()->hide();
                                GrabServerWindows(window, screenshot);
                                GrabFind(window, screenshot);
                            });
                        });
                    });
                });
            });
        }
        LogLine("Folioview : Run");
        rc = app.exec();
    }
    SetQXRRegistry(nullptr);
    SetPrompt(nullptr);
    SetProgramLog(nullptr);
    return rc;
}
