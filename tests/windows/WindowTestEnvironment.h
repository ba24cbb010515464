// The process a window test runs in: a scratch home, so that the settings, per-user folders and
// desktop files of the run stay out of the real ones, and the application its windows need.
#pragma once

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/SettingsFiles.h"

#include "ScratchSettings.h"

#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <string>

struct TWindowTestSetup {
    std::string program;            // the test program's name, as argv[0]
    bool settingsStore = true;      // a settings store over files in the scratch home
    bool browserEngine = false;     // windows that hold the browser engine share its GL contexts
    bool folioviewIdentity = false; // named as Folioview is, for what keys its files on that name
};

class TWindowTestEnvironment : public testing::Environment {
public:
    explicit TWindowTestEnvironment(TWindowTestSetup setup) : fSetup(std::move(setup)) {}

    void SetUp() override {
        qputenv("HOME", fHome.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (fHome.path() + "/config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (fHome.path() + "/data").toLocal8Bit());
        // The remembered account goes to the scratch home, never to the desktop's secret store.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (fSetup.browserEngine)
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        fArgv[0] = fSetup.program.data();
        fApp = std::make_unique<QApplication>(fArgc, fArgv);
        if (fSetup.folioviewIdentity) {
            fApp->setApplicationName("Folioview");
            fApp->setOrganizationName("Quillory");
        }
        if (fSetup.settingsStore) {
            fRegistry = std::make_unique<TQXRRegistry>(ScratchSettingsFiles(fHome.path()));
            SetQXRRegistry(fRegistry.get());
        }
    }

    void TearDown() override {
        if (fRegistry) {
            SetQXRRegistry(nullptr);
            fRegistry.reset();
        }
        fApp.reset();
    }

private:
    TWindowTestSetup fSetup;
    QTemporaryDir fHome;
    // QApplication keeps a reference to argc and the argv array for its whole life.
    int fArgc = 1;
    char* fArgv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> fApp;
    std::unique_ptr<TQXRRegistry> fRegistry;
};
