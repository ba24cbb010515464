#include "server/FlowThread.h"

#include <QThread>

void CallOnThreadOf(QObject* context, const std::function<void()>& f) {
    if (QThread::currentThread() == context->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(
        context, [&f] { f(); }, Qt::BlockingQueuedConnection);
}

TCrossThreadPrompt::TCrossThreadPrompt() : fHome(std::make_unique<QObject>()) {}

void TCrossThreadPrompt::ShowMessage(const QString& text, TMessageKind kind, const QString& caption) {
    CallOnThreadOf(fHome.get(), [&] { fTarget->ShowMessage(text, kind, caption); });
}

TPromptAnswer TCrossThreadPrompt::Ask(const QString& text, TPromptButtons buttons, TMessageKind kind,
                                      const QString& caption) {
    TPromptAnswer answer = TPromptAnswer::Cancel;
    CallOnThreadOf(fHome.get(), [&] { answer = fTarget->Ask(text, buttons, kind, caption); });
    return answer;
}

TFlowThread::TFlowThread() : fHome(std::make_unique<QObject>()) {}

TFlowThread::~TFlowThread() {
    if (fThread) {
        fThread->wait();
        fThread.reset();
    }
    if (fRunning)
        SetPrompt(fPrevious);
}

bool TFlowThread::Start(std::function<void()> flow, TDone done) {
    if (fRunning)
        return false;
    if (fThread) {
        fThread->wait();
        fThread.reset();
    }
    fRunning = true;
    fDone = std::move(done);
    fError = nullptr;
    fPrompt.SetTarget(&Prompt());
    fPrevious = SetPrompt(&fPrompt);
    fThread.reset(QThread::create([this, flow = std::move(flow)] {
        try {
            flow();
        } catch (...) {
            fError = std::current_exception();
        }
    }));
    QObject::connect(
        fThread.get(), &QThread::finished, fHome.get(), [this] { Finished(); }, Qt::QueuedConnection);
    fThread->start();
    return true;
}

void TFlowThread::Finished() {
    fThread->wait();
    SetPrompt(fPrevious);
    fRunning = false;
    const TDone done = std::exchange(fDone, nullptr);
    if (done)
        done(std::exchange(fError, nullptr));
}
