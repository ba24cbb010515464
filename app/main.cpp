#include "platform/Log.h"
#include "app/MainWindow.h"
#include "platform/Permissions.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "app/WidgetPrompt.h"
#include "platform/CommandLine.h"
#include "platform/UserFolders.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include "app/OptionsForm.h"
#include "print/PrinterDlg.h"
#include "viewer/PageForm.h"

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // A hidden switch for the screenshot script: grab the windows into PNG files and end.
    QString screenshot;
    for (int i = 1; i < arguments.size(); ++i)
        if (arguments[i].startsWith("--screenshot=")) {
            screenshot = arguments[i].mid(13);
            arguments.removeAt(i);
            break;
        }
    SetCommandLine(arguments);

    // The log exists from the start and stays on only in debug runs.
    TQXRLog log(PerUserDataFolder(), "Folioview");
    log.SetLoggingOn(SwitchPresent("debug"));
    SetProgramLog(&log);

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
    app.setApplicationDisplayName("Folioview");
    int rc = 0;
    {
        TfrmMain window;
        if (!showInTaskBar)
            window.setWindowFlag(Qt::Tool); // tool windows get no task-bar button
        window.StartUp();
        window.show();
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
                window.ProcessSelectedNodes(TWhatToDo::ViewIt, TStoredFormat::PCL);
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
                                window.close();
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
