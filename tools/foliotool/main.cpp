#include "tools/foliotool/Command.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <map>
#include <string>

#include "platform/Errors.h"

namespace {

std::map<std::string, TToolCommand>& Commands() {
    static std::map<std::string, TToolCommand> commands;
    return commands;
}

int Usage() {
    std::fprintf(stderr, "Usage: foliotool COMMAND [ARGUMENTS]\n\nCommands:\n");
    for (const auto& [name, command] : Commands())
        std::fprintf(stderr, "  %s\n", command.usage);
    return 2;
}

} // namespace

void RegisterToolCommand(const TToolCommand& command) { Commands()[command.name] = command; }

QString TakeOption(QStringList& args, const QString& option) {
    const qsizetype i = args.indexOf(option);
    if (i < 0 || i + 1 >= args.size())
        return QString();
    const QString value = args[i + 1];
    args.remove(i, 2);
    return value;
}

bool TakeFlag(QStringList& args, const QString& flag) { return args.removeAll(flag) > 0; }

int Fail(const QString& message) {
    std::fprintf(stderr, "foliotool: %s\n", message.toLocal8Bit().constData());
    return 1;
}

int main(int argc, char** argv) {
    // Page drawing needs a GUI application object for fonts; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The browser engine that draws DIVIR Oda forms shares its drawing context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty())
        return Usage();
    const auto it = Commands().find(args.takeFirst().toStdString());
    if (it == Commands().end())
        return Usage();
    try {
        return it->second.run(args);
    } catch (const EFolioError& e) {
        return Fail(e.Message());
    } catch (const std::exception& e) {
        return Fail(QString::fromLocal8Bit(e.what()));
    }
}
