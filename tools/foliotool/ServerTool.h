#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "docset/DocSet.h"
#include "app/Session.h"
#include "platform/Prompt.h"
#include "server/ServerFlows.h"

// What the server commands share: --server and --ca, a console view, the account, the package.

// Messages to standard error; questions answered Yes or No as the command decides (shown with
// the answer), so an unattended run never waits.
class TToolPrompt : public IPrompt {
public:
    explicit TToolPrompt(bool answerYes) : fYes(answerYes), fPrevious(SetPrompt(this)) {}
    ~TToolPrompt() override { SetPrompt(fPrevious); }
    TToolPrompt(const TToolPrompt&) = delete;
    TToolPrompt& operator=(const TToolPrompt&) = delete;
    void ShowMessage(const QString& text, TMessageKind kind, const QString& caption) override;
    TPromptAnswer Ask(const QString& text, TPromptButtons buttons, TMessageKind kind, const QString& caption) override;

private:
    bool fYes;
    IPrompt* fPrevious;
};

// A session with the server flows on the stored addresses, with "--server BASE_URL" and
// "--ca FILE" taken from args; its flows run in place. Raises EFolioError for a CA file without
// certificates.
std::unique_ptr<TSession> MakeToolSession(QStringList& args);
// A package read from a file; raises when it is none.
std::unique_ptr<TDocSet> LoadToolPackage(const QString& fileName);

// The log-in step for a set with --email/--password (taken from args) or the stored account.
enum class TToolLogin { Accepted, Refused, NoAnswer };
// The account is in force for the session's one command alone.
TToolLogin ToolLogin(TSession& session, TDocSet& set, QStringList& args);

// Prints a line to standard output.
void Print(const QString& line);
// One line of standard input without its line break. On a terminal the user is asked for it
// and what is typed is not shown.
QString ReadPassword();
