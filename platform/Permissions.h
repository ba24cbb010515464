#pragma once

#include <QString>

// The permissions a database user may be given, in the order the database knows them.
enum class TPermissions {
    CanRunFolioview,
    AutoUpdates,
    AddAnnotations,
    DelAnnotations,
    Netparcels,
    EmailSelected,
    EmailEntire,
    SaveAs,
    StackingOrder,
    tbsPrinting,
    tbsSystem,
    btnCreateShortCut,
    btnRegisterFileTypes,
    rbAlways,
    rbFirstPrintOnly,
    rbNever,
    edLetterTray,
    edLegalTray,
    cbxBarCodes,
    cbxFormNames,
    edAdditionalCopies,
    edOriginal,
    edFirstCopy,
    edSecondCopy,
    edThirdCopy,
    cbxPrintMode,
    cbxPrintAllOnLegal,
    rgFillColor,
    cbxAntiAliasImage,
    edPollInterval,
    btnCheckForUpdatesNow,
    edShfletHistoryDir,
    cbxPrinters,
    edAdditionalCopies2,
    cbxPrintMode2,
    rgBarCodes,
    rgPrintOrder,
    rgFormNames,
    rgDuplex,
    cbxPrintAllOnLegal2,
};
inline constexpr int kPermissionCount = int(TPermissions::cbxPrintAllOnLegal2) + 1;

// The name the database lists it under ("CanRunFolioview", "_Netparcels", ...).
QString PermissionName(TPermissions permission);

// Outside database mode every permission is granted.
bool UserHasPermission(const QString& Feature);
bool UserHasPermission(TPermissions permission);
// A control may be changed when the user has the permission "_" + its name.
bool UserCanModifyControl(const QString& ControlName);

// The start-up's question: false (after telling the user) when the database refuses this user.
bool UserMayRunFolioview();
