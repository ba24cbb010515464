// Steps a widget test takes in place of a user: acting on the next modal dialog, acting once a
// window shows, and finding a named control.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Acts on the next modal dialog once it is up (the test's "user"). Deleting the watcher takes
// the user away again.
inline QPointer<QTimer> OnNextModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
    return timer;
}

// Runs step once the given window is shown (the windows run modally; the step drives them).
inline void WhenShown(QWidget* window, std::function<void()> step) {
    auto* timer = new QTimer(window);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, window, step] {
        if (!window->isVisible())
            return;
        timer->stop();
        step();
    });
    timer->start();
}

template <typename T> T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}
