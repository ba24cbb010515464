#include "app/Log.h"
#include "app/MainWindow.h"
#include "app/WidgetPrompt.h"
#include "platform/CommandLine.h"
#include "platform/UserFolders.h"

#include <QApplication>
#include <QFileInfo>
#include <memory>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    SetCommandLine(arguments);

    // The log exists from the start and stays on only in debug runs.
    TQXRLog log(PerUserDataFolder(), "Folioview");
    log.SetLoggingOn(SwitchPresent("debug"));
    SetProgramLog(&log);

    QApplication app(argc, argv);
    app.setApplicationName("Folioview");
    app.setOrganizationName("Quillory");
    TWidgetPrompt prompt;
    SetPrompt(&prompt);

    if (FirstArgument().contains(u'?')) {
        ShowCommandLineHelp();
        return 0;
    }

    LogLine("Folioview : About to Initialize");
    LogLine("Folioview : Create Tree Form");
    app.setApplicationDisplayName("Folioview");
    TfrmMain window;
    if (!FirstArgument().isEmpty() && QFileInfo::exists(FirstArgument()))
        window.OpenPackage(FirstArgument());
    window.show();
    LogLine("Folioview : Run");
    const int rc = app.exec();
    SetPrompt(nullptr);
    SetProgramLog(nullptr);
    return rc;
}
