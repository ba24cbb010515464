#pragma once

// What every fuzz target over libfolio shares: messages dropped, and for the targets that draw
// pages, a headless GUI application for fonts.
#include "platform/Prompt.h"

#include <QByteArray>
#include <QGuiApplication>

// Messages are part of what the code does with bad input; here they are dropped.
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

// For LLVMFuzzerInitialize of targets that draw: an offscreen application and the silent prompt.
inline void StartHeadlessDrawing(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    InstallSilentPrompt();
}
