#pragma once

#include <QString>
#include <deque>
#include <vector>

// Every message box and question of the program goes through one prompt object. The windows
// install one that shows real dialogs; foliotool installs one that writes to standard error;
// tests install a scripted one. Logic never opens a dialog itself.

enum class TMessageKind { Information, Warning, Error, Confirmation };

enum class TPromptButtons { Ok, YesNo, YesNoCancel, OkCancel };

enum class TPromptAnswer { Ok, Yes, No, Cancel };

class IPrompt {
public:
    virtual ~IPrompt() = default;
    virtual void ShowMessage(const QString& text, TMessageKind kind, const QString& caption) = 0;
    virtual TPromptAnswer Ask(const QString& text, TPromptButtons buttons, TMessageKind kind,
                              const QString& caption) = 0;
};

// The prompt in force; a console prompt until something else is installed.
IPrompt& Prompt();
// Installs a prompt (not owned) and returns the previous one; nullptr restores the console prompt.
IPrompt* SetPrompt(IPrompt* prompt);

// A message box with one OK button.
void ShowMessageBox(const QString& text, TMessageKind kind = TMessageKind::Information,
                    const QString& caption = QString());
// A question; the answer is one of the buttons offered.
TPromptAnswer AskQuestion(const QString& text, TPromptButtons buttons = TPromptButtons::YesNo,
                          TMessageKind kind = TMessageKind::Confirmation, const QString& caption = QString());
inline bool AskYesNo(const QString& text) { return AskQuestion(text, TPromptButtons::YesNo) == TPromptAnswer::Yes; }

// Writes messages to standard error and answers every question with its first button
// (Yes or OK), the way an unattended command-line run should go on.
class TConsolePrompt : public IPrompt {
public:
    void ShowMessage(const QString& text, TMessageKind kind, const QString& caption) override;
    TPromptAnswer Ask(const QString& text, TPromptButtons buttons, TMessageKind kind, const QString& caption) override;
};

// For tests: records every message and question, answers from a queue (the first button when
// the queue is empty), and installs itself for its lifetime.
class TScriptedPrompt : public IPrompt {
public:
    struct Entry {
        QString text;
        TMessageKind kind;
        bool question;
    };

    TScriptedPrompt();
    ~TScriptedPrompt() override;
    TScriptedPrompt(const TScriptedPrompt&) = delete;
    TScriptedPrompt& operator=(const TScriptedPrompt&) = delete;

    void QueueAnswer(TPromptAnswer answer) { fAnswers.push_back(answer); }
    const std::vector<Entry>& Entries() const { return fEntries; }
    QStringList Texts() const;
    void Clear() { fEntries.clear(); }

    void ShowMessage(const QString& text, TMessageKind kind, const QString& caption) override;
    TPromptAnswer Ask(const QString& text, TPromptButtons buttons, TMessageKind kind, const QString& caption) override;

private:
    std::deque<TPromptAnswer> fAnswers;
    std::vector<Entry> fEntries;
    IPrompt* fPrevious;
};
