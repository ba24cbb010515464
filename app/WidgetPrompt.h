#pragma once

#include "platform/Prompt.h"

class QWidget;

// Shows the program's messages and questions as real message boxes over the active window.
class TWidgetPrompt : public IPrompt {
public:
    void ShowMessage(const QString& text, TMessageKind kind, const QString& caption) override;
    TPromptAnswer Ask(const QString& text, TPromptButtons buttons, TMessageKind kind, const QString& caption) override;
};
