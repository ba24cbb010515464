/*
 * Routes every message and question through the IPrompt held in gPrompt, which starts as a console
 * prompt writing to standard error. ShowMessageBox also logs warnings and errors, with line breaks
 * turned into spaces, before showing them; AskQuestion passes straight through. TScriptedPrompt
 * installs itself in its constructor, puts the previous prompt back in its destructor, records
 * each call and answers from its queue.
 */
#include "platform/Prompt.h"

#include "platform/Log.h"

#include <QStringList>
#include <cstdio>

namespace {

TConsolePrompt gConsolePrompt;
// Never null: SetPrompt replaces nullptr with the console prompt, so Prompt() can dereference it
// without checking.
IPrompt* gPrompt = &gConsolePrompt;

// The answer an unattended run takes: OK for Ok and OkCancel, Yes for YesNo and YesNoCancel. The
// return after the switch covers a value outside the enum.
TPromptAnswer FirstButton(TPromptButtons buttons) {
    switch (buttons) {
    case TPromptButtons::Ok:
    case TPromptButtons::OkCancel:
        return TPromptAnswer::Ok;
    case TPromptButtons::YesNo:
    case TPromptButtons::YesNoCancel:
        return TPromptAnswer::Yes;
    }
    return TPromptAnswer::Ok;
}

} // namespace

IPrompt& Prompt() { return *gPrompt; }

IPrompt* SetPrompt(IPrompt* prompt) {
    IPrompt* previous = gPrompt;
    gPrompt = prompt ? prompt : &gConsolePrompt;
    return previous;
}

void ShowMessageBox(const QString& text, TMessageKind kind, const QString& caption) {
    // What went wrong in front of the user is worth finding again in the log.
    if (kind == TMessageKind::Warning || kind == TMessageKind::Error)
        LogLine((kind == TMessageKind::Error ? QStringLiteral("Error : ") : QStringLiteral("Warning : ")) +
                QString(text).replace(u'\n', u' '));
    Prompt().ShowMessage(text, kind, caption);
}

TPromptAnswer AskQuestion(const QString& text, TPromptButtons buttons, TMessageKind kind, const QString& caption) {
    return Prompt().Ask(text, buttons, kind, caption);
}

void TConsolePrompt::ShowMessage(const QString& text, TMessageKind kind, const QString&) {
    const char* prefix = kind == TMessageKind::Error ? "error: " : "";
    std::fprintf(stderr, "%s%s\n", prefix, text.toLocal8Bit().constData());
}

TPromptAnswer TConsolePrompt::Ask(const QString& text, TPromptButtons buttons, TMessageKind, const QString&) {
    const TPromptAnswer answer = FirstButton(buttons);
    std::fprintf(stderr, "%s [%s]\n", text.toLocal8Bit().constData(), answer == TPromptAnswer::Yes ? "Yes" : "OK");
    return answer;
}

// The member initialiser installs this prompt and keeps the one it replaced, which the destructor
// reinstalls, so nested scripted prompts must be destroyed in reverse order of creation.
TScriptedPrompt::TScriptedPrompt() : fPrevious(SetPrompt(this)) {}

TScriptedPrompt::~TScriptedPrompt() { SetPrompt(fPrevious); }

QStringList TScriptedPrompt::Texts() const {
    QStringList texts;
    for (const Entry& e : fEntries)
        texts << e.text;
    return texts;
}

void TScriptedPrompt::ShowMessage(const QString& text, TMessageKind kind, const QString&) {
    fEntries.push_back({text, kind, false});
}

TPromptAnswer TScriptedPrompt::Ask(const QString& text, TPromptButtons buttons, TMessageKind kind, const QString&) {
    fEntries.push_back({text, kind, true});
    // With an empty queue the answer matches the console prompt's, e.g. YesNoCancel gives Yes.
    if (fAnswers.empty())
        return FirstButton(buttons);
    const TPromptAnswer answer = fAnswers.front();
    fAnswers.pop_front();
    return answer;
}
