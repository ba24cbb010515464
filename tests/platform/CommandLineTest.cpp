/*
 * Tests the command-line helpers on argument lists installed by SetCommandLine before each check:
 * switch lookup, the cap on arguments searched, values after an equals sign, and the help text and
 * how it is shown.
 */
#include "platform/CommandLine.h"
#include "platform/Prompt.h"

#include <gtest/gtest.h>

namespace {

// Puts a program path first, so the given arguments follow it as in a launched program's list.
void Args(const QStringList& arguments) { SetCommandLine(QStringList{"/opt/folioview/folioview"} + arguments); }

} // namespace

TEST(CommandLine, SwitchPresentMatchesByContainmentIgnoringCase) {
    struct Case {
        QStringList args;
        QString aSwitch;
        bool present;
    } cases[] = {
        {{"/notaskbar"}, "/NoTaskBar", true},
        {{"/NoTaskBarX"}, "/NoTaskBar", true},
        {{"pkg.qrb", "/DEBUG"}, "debug", true},
        {{"/DEBUG"}, "/D", true},
        {{"/NAME=0"}, "/NAME=", true},
        {{"/name=yes"}, "/NAME=", true},
        {{"pkg.qrb"}, "debug", false},
        {{}, "debug", false},
        {{"x"}, "  debug  ", false},
        {{"DEBUG"}, "  debug  ", true}, // the switch is trimmed before matching
        {{"a/NAME=1"}, "/NAME=", true},
        {{"/NAME=1"}, "/NAME=0", false},
    };
    // Any argument containing the switch, ignoring case, matches: "/DEBUG" contains "/D" and
    // "a/NAME=1" contains "/NAME=", but "/NAME=1" lacks "/NAME=0".
    for (const Case& c : cases) {
        Args(c.args);
        EXPECT_EQ(SwitchPresent(c.aSwitch), c.present)
            << c.args.join(' ').toStdString() << " / " << c.aSwitch.toStdString();
    }
}

// Arguments past a fixed count are not searched, so a late switch is missed though present.
TEST(CommandLine, OnlyTheFirst255ArgumentsAreExamined) {
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many << "filler";
    many[254] = "/late254";
    many[255] = "/late255";
    Args(many);
    EXPECT_TRUE(SwitchPresent("/late254"));
    EXPECT_FALSE(SwitchPresent("/late255"));
}

// A bare switch followed by its number, or a non-numeric value, gives 0; a missing switch gives
// -1.
TEST(CommandLine, SwitchIntValue) {
    Args({"/Instance=3"});
    EXPECT_EQ(SwitchIntValue("/Instance"), 3);
    Args({"/Instance", "3"});
    EXPECT_EQ(SwitchIntValue("/Instance"), 0);
    Args({"/Instance=abc"});
    EXPECT_EQ(SwitchIntValue("/Instance"), 0);
    Args({"pkg.shf"});
    EXPECT_EQ(SwitchIntValue("/Instance"), -1);
}

// The value is all after the first "=", so "Se=cret" keeps its equals sign; "EMAIL=" matches
// "email" only with the flag true.
TEST(CommandLine, SwitchTextValue) {
    Args({"pkg.shf", "EMAIL=jo@example.com", "password=Se=cret"});
    EXPECT_EQ(SwitchTextValue("email", true), "jo@example.com");
    EXPECT_EQ(SwitchTextValue("email", false), "");
    EXPECT_EQ(SwitchTextValue("password", false), "Se=cret");
    EXPECT_EQ(SwitchTextValue("user", true), "");
}

TEST(CommandLine, HelpTextIsShownExactly) {
    const QStringList lines = CommandLineHelpText().split('\n');
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], "Syntax:");
    EXPECT_EQ(lines[1], "Folioview.exe   Shflet filename | PCL filename | QRB filename ");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[8], "/Instance 999  : The instance number is used to position the main form on the screen");
    EXPECT_TRUE(lines[9].startsWith("email=") && lines[9].endsWith(" : your email address (no spaces)"));
    EXPECT_TRUE(lines[10].startsWith("password=") && lines[10].endsWith(" : your quillory password (no spaces)"));
    EXPECT_FALSE(CommandLineHelpText().endsWith('\n'));

    // The scripted prompt records each message, so the help must arrive as one information entry.
    TScriptedPrompt prompt;
    ShowCommandLineHelp();
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].kind, TMessageKind::Information);
    EXPECT_EQ(prompt.Entries()[0].text, CommandLineHelpText());
}
