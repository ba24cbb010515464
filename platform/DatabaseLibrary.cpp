#include "platform/DatabaseLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <vector>

TDatabaseLibrary::~TDatabaseLibrary() { Unload(); }

bool TDatabaseLibrary::LoadDefault(const QString& programFile) {
    if (!programFile.isEmpty()) {
        const QString beside = QDir(QFileInfo(programFile).path()).filePath(FOLIOVIEW_DB_LIBRARY_NAME);
        if (QFileInfo::exists(beside))
            return Load(beside);
    }
    return Load(FOLIOVIEW_DB_LIBRARY_NAME);
}

bool TDatabaseLibrary::Load(const QString& libraryFile) {
    Unload();
    void* handle = dlopen(QFile::encodeName(libraryFile).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        fLastError = why ? QString::fromLocal8Bit(why) : QString("cannot load library");
        return false;
    }
    auto bind = [&](const char* name) {
        void* symbol = dlsym(handle, name);
        if (!symbol && fLastError.isEmpty())
            fLastError = QString("missing function %1").arg(name);
        return symbol;
    };
    fLastError.clear();
    fInit = reinterpret_cast<TDLLInitDataModule>(bind("DLLInitDataModule"));
    fDestroy = reinterpret_cast<TDLLDestroyDataModule>(bind("DLLDestroyDataModule"));
    fSetServer = reinterpret_cast<TDLLSetServer>(bind("DLLSetServer"));
    fGet = reinterpret_cast<TDLLGetUserSettingsAndPermissions>(bind("DLLGetUserSettingsAndPermissions"));
    fSet = reinterpret_cast<TDLLSetUserSettingsAndPermissions>(bind("DLLSetUserSettingsAndPermissions"));
    fInfo = reinterpret_cast<TDLLGetUserInfomation>(bind("DLLGetUserInfomation"));
    if (!fInit || !fDestroy || !fSetServer || !fGet || !fSet || !fInfo) {
        dlclose(handle);
        fInit = nullptr;
        fDestroy = nullptr;
        fSetServer = nullptr;
        fGet = nullptr;
        fSet = nullptr;
        fInfo = nullptr;
        return false;
    }
    fHandle = handle;
    fFileName = libraryFile;
    return true;
}

void TDatabaseLibrary::Unload() {
    if (!fHandle)
        return;
    if (fInitialised)
        fDestroy();
    fInitialised = false;
    dlclose(fHandle);
    fHandle = nullptr;
}

bool TDatabaseLibrary::InitDataModule(bool debug) {
    if (!fHandle)
        return false;
    fInitialised = fInit(debug ? 1 : 0) != 0;
    if (!fInitialised)
        fLastError = "DLLInitDataModule failed";
    return fInitialised;
}

void TDatabaseLibrary::DestroyDataModule() {
    if (fHandle && fInitialised)
        fDestroy();
    fInitialised = false;
}

bool TDatabaseLibrary::SetServer(const QString& ipAddress) {
    if (!fHandle)
        return false;
    const QByteArray text = ipAddress.toUtf8();
    if (fSetServer(text.constData()) != 0)
        return true;
    fLastError = "DLLSetServer refused " + ipAddress;
    return false;
}

bool TDatabaseLibrary::GetUserSettingsAndPermissions(QString& settings, QString& permissions) {
    if (!fHandle)
        return false;
    int settingsSize = 64 * 1024;
    int permissionsSize = 16 * 1024;
    // A library may ask for larger buffers once; a second refusal is a failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<char> s(size_t(settingsSize) + 1, '\0');
        std::vector<char> p(size_t(permissionsSize) + 1, '\0');
        const int rc = fGet(s.data(), settingsSize, p.data(), permissionsSize);
        if (rc == 0) {
            settings = QString::fromUtf8(s.data());
            permissions = QString::fromUtf8(p.data());
            return true;
        }
        if (rc < 0 || rc > 64 * 1024 * 1024)
            break;
        settingsSize = permissionsSize = rc;
    }
    fLastError = "DLLGetUserSettingsAndPermissions failed";
    return false;
}

bool TDatabaseLibrary::SetUserSettingsAndPermissions(const QString& settings, const QString& permissions) {
    if (!fHandle)
        return false;
    const QByteArray s = settings.toUtf8();
    const QByteArray p = permissions.toUtf8();
    if (fSet(s.constData(), p.constData()) != 0)
        return true;
    fLastError = "DLLSetUserSettingsAndPermissions failed";
    return false;
}

bool TDatabaseLibrary::GetUserInfomation(QString& info) {
    if (!fHandle)
        return false;
    std::vector<char> buffer(4097, '\0');
    const int rc = fInfo(buffer.data(), 4096);
    if (rc != 0) {
        fLastError = "DLLGetUserInfomation failed";
        return false;
    }
    info = QString::fromUtf8(buffer.data());
    return true;
}
