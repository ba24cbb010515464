#pragma once

#include "platform/Prompt.h"

// Messages are part of what the readers do with bad input; here they are dropped.
class TSilentPrompt : public IPrompt {
public:
    void ShowMessage(const QString&, TMessageKind, const QString&) override {}
    TPromptAnswer Ask(const QString&, TPromptButtons, TMessageKind, const QString&) override {
        return TPromptAnswer::Ok;
    }
};

inline void InstallSilentPrompt() {
    static TSilentPrompt prompt;
    SetPrompt(&prompt);
}
