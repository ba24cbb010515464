#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <memory>

#include "platform/Prompt.h"

class QThread;

// How a server flow runs for its caller: the windows run it on a worker thread behind their modal
// progress window, foliotool and the tests run it in place. False when it did not run (another
// flow runs).
using TFlowRun = std::function<bool(const std::function<void()>& flow)>;
inline bool RunInPlace(const std::function<void()>& flow) {
    flow();
    return true;
}

// Runs f on the thread that owns context and returns when it has run; directly when that is the
// calling thread.
void CallOnThreadOf(QObject* context, const std::function<void()>& f);

// A prompt that answers on the thread it was made on, whichever thread asks.
class TCrossThreadPrompt : public IPrompt {
public:
    TCrossThreadPrompt();
    void SetTarget(IPrompt* target) { fTarget = target; }
    void ShowMessage(const QString& text, TMessageKind kind, const QString& caption) override;
    TPromptAnswer Ask(const QString& text, TPromptButtons buttons, TMessageKind kind, const QString& caption) override;

private:
    std::unique_ptr<QObject> fHome;
    IPrompt* fTarget = nullptr;
};

// One server flow at a time on a worker thread of its own, so that the thread that started it
// (the windows') keeps handling its events in its own loop and none of them inside a transfer.
// The flow's messages and questions reach the prompt that was in force at the start, on the
// starting thread; done runs there once the flow has ended, with what it threw.
class TFlowThread {
public:
    using TDone = std::function<void(std::exception_ptr error)>;

    TFlowThread();
    // Waits for a running flow: its owner cancels it first.
    ~TFlowThread();
    TFlowThread(const TFlowThread&) = delete;
    TFlowThread& operator=(const TFlowThread&) = delete;

    bool Running() const { return fRunning; }
    // False, and nothing runs, while another flow runs.
    bool Start(std::function<void()> flow, TDone done);

private:
    void Finished();

    std::unique_ptr<QObject> fHome;
    std::unique_ptr<QThread> fThread;
    TCrossThreadPrompt fPrompt;
    IPrompt* fPrevious = nullptr;
    TDone fDone;
    std::exception_ptr fError;
    bool fRunning = false;
};
