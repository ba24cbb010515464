#pragma once

#include <QString>
#include <QStringList>

// The program's command line: index 0 is the program path, 1.. the arguments. main() sets it
// once; tests set their own.
void SetCommandLine(const QStringList& arguments);
const QStringList& CommandLine();
// The first argument, or empty.
QString FirstArgument();

// True when an argument matches the switch (containment, or the "=" shortening).
bool SwitchPresent(const QString& aSwitch);
// -1 when the switch is absent; else the integer after the first "=" of the first matching
// argument (0 when that is not a number).
int SwitchIntValue(const QString& aSwitch);
// The rest of the first argument that begins with name followed by "=", or empty.
QString SwitchTextValue(const QString& name, bool caseInsensitive);

// The command-line help, shown in an information box.
QString CommandLineHelpText();
void ShowCommandLineHelp();
