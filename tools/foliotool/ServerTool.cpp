#include "tools/foliotool/ServerTool.h"

#include "tools/foliotool/Command.h"

#include <cstdio>

#include "docset/PackageFile.h"
#include "platform/Errors.h"
#include "server/Login.h"

void TToolPrompt::ShowMessage(const QString& text, TMessageKind kind, const QString&) {
    std::fprintf(stderr, "%s%s\n", kind == TMessageKind::Error ? "error: " : "", text.toLocal8Bit().constData());
}

TPromptAnswer TToolPrompt::Ask(const QString& text, TPromptButtons buttons, TMessageKind, const QString&) {
    const bool okKind = buttons == TPromptButtons::Ok || buttons == TPromptButtons::OkCancel;
    std::fprintf(stderr, "%s [%s]\n", text.toLocal8Bit().constData(),
                 okKind ? (fYes ? "OK" : "Cancel") : (fYes ? "Yes" : "No"));
    if (buttons == TPromptButtons::Ok)
        return TPromptAnswer::Ok;
    if (okKind)
        return fYes ? TPromptAnswer::Ok : TPromptAnswer::Cancel;
    return fYes ? TPromptAnswer::Yes : TPromptAnswer::No;
}

void Print(const QString& line) { std::printf("%s\n", line.toLocal8Bit().constData()); }

std::unique_ptr<TServerFlows> MakeToolFlows(QStringList& args) {
    const QString server = TakeOption(args, QStringLiteral("--server"));
    const QString ca = TakeOption(args, QStringLiteral("--ca"));
    TServerAddresses addresses = TServerAddresses::FromSettings();
    if (!server.isEmpty())
        addresses = addresses.WithBase(server);
    auto flows = std::make_unique<TServerFlows>(addresses);
    if (!ca.isEmpty() && !flows->QXRWebCopy.AddCaCertificateFile(ca))
        throw EFolioError(QStringLiteral("--ca: no certificate in %1").arg(ca));
    TServerView& view = flows->View();
    view.errorReport = [](const QString& caption, const QStringList& lines, bool show) {
        if (!show)
            return;
        std::fprintf(stderr, "%s:\n", caption.toLocal8Bit().constData());
        for (const QString& line : lines)
            std::fprintf(stderr, "  %s\n", line.toLocal8Bit().constData());
    };
    return flows;
}

std::unique_ptr<TDocSet> LoadToolPackage(const QString& fileName) {
    TQXRMemoryStream bytes;
    bytes.LoadFromFile(fileName);
    TLoadedPackage package = ReadPackage(bytes);
    if (!package.set)
        throw EFolioError(QStringLiteral("%1: %2").arg(fileName, package.error.isEmpty()
                                                                     ? QStringLiteral("not a Quirebook or Sheaflet package")
                                                                     : package.error));
    package.set->fFileName = fileName;
    return std::move(package.set);
}

TToolLogin ToolLogin(TServerFlows& flows, TDocSet& set, QStringList& args) {
    const bool emailGiven = args.contains(QStringLiteral("--email"));
    const bool passwordGiven = args.contains(QStringLiteral("--password"));
    const QString email = TakeOption(args, QStringLiteral("--email"));
    const QString password = TakeOption(args, QStringLiteral("--password"));
    TLogin login(flows);
    if (emailGiven)
        login.fEditEmail = email;
    if (passwordGiven)
        login.fEditPassword = password;
    if (login.fEditEmail.isEmpty() || login.fEditPassword.isEmpty()) {
        std::fprintf(stderr, "foliotool: no account: give --email and --password (none is stored)\n");
        return TToolLogin::Refused;
    }
    if (login.Ok(set))
        return TToolLogin::Accepted;
    std::fprintf(stderr, "foliotool: log-in failed: %s\n", login.fErrors.trimmed().toLocal8Bit().constData());
    return flows.TransportFailure().Happened() ? TToolLogin::NoAnswer : TToolLogin::Refused;
}
