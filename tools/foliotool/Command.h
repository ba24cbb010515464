#pragma once

#include <QStringList>
#include <functional>

// A foliotool command: its name, a one-line usage text, and the function that runs it with the
// arguments after the command name. The function returns the process exit code.
struct TToolCommand {
    const char* name;
    const char* usage;
    std::function<int(const QStringList& args)> run;
};

void RegisterToolCommand(const TToolCommand& command);

struct TToolCommandRegistrar {
    explicit TToolCommandRegistrar(const TToolCommand& command) { RegisterToolCommand(command); }
};

#define FOLIOTOOL_COMMAND(id, name, usage, fn) \
    static const TToolCommandRegistrar id##Registrar{TToolCommand{name, usage, fn}};

// Small helpers shared by the commands.
// Value of "--option VALUE" (removed from args); empty when absent.
QString TakeOption(QStringList& args, const QString& option);
// True when "--flag" was present (removed from args).
bool TakeFlag(QStringList& args, const QString& flag);
// Prints to standard error and returns exit code 1.
int Fail(const QString& message);
