#include "platform/Permissions.h"

#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/Prompt.h"

#include <array>

namespace {

constexpr std::array<const char*, kPermissionCount> kNames = {"CanRunFolioview",
                                                              "AutoUpdates",
                                                              "AddAnnotations",
                                                              "DelAnnotations",
                                                              "_Netparcels",
                                                              "_EmailSelected",
                                                              "_EmailEntire",
                                                              "_SaveAs",
                                                              "_StackingOrder",
                                                              "_tbsPrinting",
                                                              "_tbsSystem",
                                                              "_btnCreateShortCut",
                                                              "_btnRegisterFileTypes",
                                                              "_rbAlways",
                                                              "_rbFirstPrintOnly",
                                                              "_rbNever",
                                                              "_edLetterTray",
                                                              "_edLegalTray",
                                                              "_cbxBarCodes",
                                                              "_cbxFormNames",
                                                              "_edAdditionalCopies",
                                                              "_edOriginal",
                                                              "_edFirstCopy",
                                                              "_edSecondCopy",
                                                              "_edThirdCopy",
                                                              "_cbxPrintMode",
                                                              "_cbxPrintAllOnLegal",
                                                              "_rgFillColor",
                                                              "_cbxAntiAliasImage",
                                                              "_edPollInterval",
                                                              "_btnCheckForUpdatesNow",
                                                              "_edShfletHistoryDir",
                                                              "_cbxPrinters",
                                                              "_edAdditionalCopies2",
                                                              "_cbxPrintMode2",
                                                              "_rgBarCodes",
                                                              "_rgPrintOrder",
                                                              "_rgFormNames",
                                                              "_rgDuplex",
                                                              "_cbxPrintAllOnLegal2"};

} // namespace

QString PermissionName(TPermissions permission) { return QString::fromLatin1(kNames.at(size_t(permission))); }

bool UserHasPermission(const QString& Feature) { return QXRRegistry().HasPermission(Feature); }

bool UserHasPermission(TPermissions permission) { return UserHasPermission(PermissionName(permission)); }

bool UserCanModifyControl(const QString& ControlName) { return UserHasPermission("_" + ControlName); }

bool UserMayRunFolioview() {
    if (UserHasPermission(TPermissions::CanRunFolioview))
        return true;
    ShowMessageBox("Please contact your system administrator.\nYou do not have permission to run "
                   "Folioview.",
                   TMessageKind::Error);
    return false;
}
