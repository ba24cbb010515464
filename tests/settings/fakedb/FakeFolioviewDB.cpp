// Test build of the database library. State lives in files of $FOLIOVIEW_FAKEDB_DIR:
//   settings.ini, permissions.ini   the two lists handed out and stored back
//   fail-<FunctionName>             makes that function fail
//   calls.log                       one line per call, for the tests to read
#include "platform/DatabaseLibraryApi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Dir() {
    const char* dir = std::getenv("FOLIOVIEW_FAKEDB_DIR");
    return dir ? dir : ".";
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

bool ShouldFail(const char* function) { return Exists(Dir() + "/fail-" + function); }

void Record(const std::string& line) {
    if (!std::getenv("FOLIOVIEW_FAKEDB_DIR"))
        return;
    std::ofstream(Dir() + "/calls.log", std::ios::app) << line << "\n";
}

std::string Read(const std::string& name) {
    std::ifstream in(Dir() + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& name, const char* text) {
    std::ofstream(Dir() + "/" + name, std::ios::binary | std::ios::trunc) << text;
}

bool initialised = false;

} // namespace

extern "C" {

__attribute__((visibility("default"))) int DLLInitDataModule(int debug) {
    Record("DLLInitDataModule " + std::to_string(debug));
    if (ShouldFail("DLLInitDataModule"))
        return 0;
    initialised = true;
    return 1;
}

__attribute__((visibility("default"))) void DLLDestroyDataModule(void) {
    Record("DLLDestroyDataModule");
    initialised = false;
}

__attribute__((visibility("default"))) int DLLSetServer(const char* ipAddress) {
    Record(std::string("DLLSetServer ") + ipAddress);
    // The unset address of a fresh configuration file names no server.
    return initialised && !ShouldFail("DLLSetServer") && std::strcmp(ipAddress, "0.0.0.0") != 0;
}

__attribute__((visibility("default"))) int DLLGetUserSettingsAndPermissions(char* settings, int settingsSize,
                                                                            char* permissions, int permissionsSize) {
    Record("DLLGetUserSettingsAndPermissions");
    if (!initialised || ShouldFail("DLLGetUserSettingsAndPermissions"))
        return -1;
    const std::string s = Read("settings.ini");
    const std::string p = Read("permissions.ini");
    const int need = int(std::max(s.size(), p.size())) + 1;
    if (int(s.size()) + 1 > settingsSize || int(p.size()) + 1 > permissionsSize)
        return need;
    std::memcpy(settings, s.c_str(), s.size() + 1);
    std::memcpy(permissions, p.c_str(), p.size() + 1);
    return 0;
}

__attribute__((visibility("default"))) int DLLSetUserSettingsAndPermissions(const char* settings,
                                                                            const char* permissions) {
    Record("DLLSetUserSettingsAndPermissions");
    if (!initialised || ShouldFail("DLLSetUserSettingsAndPermissions"))
        return 0;
    Write("settings.ini", settings);
    Write("permissions.ini", permissions);
    return 1;
}

__attribute__((visibility("default"))) int DLLGetUserInfomation(char* info, int infoSize) {
    Record("DLLGetUserInfomation");
    const char* text = "fake database user";
    if (!initialised || int(std::strlen(text)) + 1 > infoSize)
        return -1;
    std::memcpy(info, text, std::strlen(text) + 1);
    return 0;
}

} // extern "C"
