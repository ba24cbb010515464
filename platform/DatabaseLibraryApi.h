#pragma once

// The C interface of the optional database library (libFolioviewDB.so) that supplies settings
// and permissions per user. Texts are UTF-8. The two lists travel as INI text: the settings
// under "[SETTINGS]", the permissions under "[Settings]", one "Name=Value" line each.
//
// Functions that fill a buffer return 0 on success, the size they need (including the final
// zero byte) when a buffer is too small, and a negative number on failure.
extern "C" {
typedef int (*TDLLInitDataModule)(int debug); // nonzero: ready
typedef void (*TDLLDestroyDataModule)(void);
typedef int (*TDLLSetServer)(const char* ipAddress); // nonzero: server accepted
typedef int (*TDLLGetUserSettingsAndPermissions)(char* settings, int settingsSize, char* permissions,
                                                 int permissionsSize);
typedef int (*TDLLSetUserSettingsAndPermissions)(const char* settings,
                                                 const char* permissions); // nonzero: stored
typedef int (*TDLLGetUserInfomation)(char* info, int infoSize);
}

#define FOLIOVIEW_DB_LIBRARY_NAME "libFolioviewDB.so"
