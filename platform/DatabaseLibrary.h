#pragma once

#include "platform/DatabaseLibraryApi.h"

#include <QString>

// The database library, bound by its six function names. Every call reports failure instead
// of raising; the caller switches database mode off on the first one.
class TDatabaseLibrary {
public:
    TDatabaseLibrary() = default;
    ~TDatabaseLibrary();
    TDatabaseLibrary(const TDatabaseLibrary&) = delete;
    TDatabaseLibrary& operator=(const TDatabaseLibrary&) = delete;

    // Looks beside the program first, then on the library path.
    bool LoadDefault(const QString& programFile);
    // Loads one file and binds all six functions; false (and nothing loaded) when any is missing.
    bool Load(const QString& libraryFile);
    bool IsLoaded() const { return fHandle != nullptr; }
    const QString& FileName() const { return fFileName; }
    QString LastError() const { return fLastError; }

    bool InitDataModule(bool debug);
    void DestroyDataModule();
    bool SetServer(const QString& ipAddress);
    bool GetUserSettingsAndPermissions(QString& settings, QString& permissions);
    bool SetUserSettingsAndPermissions(const QString& settings, const QString& permissions);
    bool GetUserInfomation(QString& info);

    void Unload();

private:
    void* fHandle = nullptr;
    bool fInitialised = false;
    QString fFileName;
    QString fLastError;
    TDLLInitDataModule fInit = nullptr;
    TDLLDestroyDataModule fDestroy = nullptr;
    TDLLSetServer fSetServer = nullptr;
    TDLLGetUserSettingsAndPermissions fGet = nullptr;
    TDLLSetUserSettingsAndPermissions fSet = nullptr;
    TDLLGetUserInfomation fInfo = nullptr;
};
