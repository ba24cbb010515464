/*
 * Console side of the server commands. TToolPrompt answers the application's messages and
 * questions on standard error. MakeToolSession builds a session from the stored server addresses
 * and the --server, --ca and --update-key options. LoadToolPackage reads the package file, and
 * ToolLogin logs in with the account given on the command line or the one TLogin already holds.
 * Each helper removes its own options from args, so a command calls these helpers before it counts
 * the positional arguments that are left. A failure during setup raises EFolioError; a failed
 * log-in is reported on standard error and returned as a TToolLogin value.
 */
#include "tools/foliotool/ServerTool.h"

#include "tools/foliotool/Command.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "docset/PackageFile.h"
#include "platform/Errors.h"
#include "server/LiveUpdateChecks.h"
#include "server/Login.h"

// The caption is dropped. Only an error gets the "error: " prefix; every other kind is printed
// bare.
void TToolPrompt::ShowMessage(const QString& text, TMessageKind kind, const QString&) {
    std::fprintf(stderr, "%s%s\n", kind == TMessageKind::Error ? "error: " : "", text.toLocal8Bit().constData());
}

TPromptAnswer TToolPrompt::Ask(const QString& text, TPromptButtons buttons, TMessageKind, const QString&) {
    // Questions with Ok or OkCancel buttons are answered OK or Cancel. Any other button set is
    // answered Yes or No. In each case fYes chooses the answer.
    const bool okKind = buttons == TPromptButtons::Ok || buttons == TPromptButtons::OkCancel;
    std::fprintf(stderr, "%s [%s]\n", text.toLocal8Bit().constData(),
                 okKind ? (fYes ? "OK" : "Cancel") : (fYes ? "Yes" : "No"));
    // A question with only an OK button has one possible answer, whatever fYes says.
    if (buttons == TPromptButtons::Ok)
        return TPromptAnswer::Ok;
    if (okKind)
        return fYes ? TPromptAnswer::Ok : TPromptAnswer::Cancel;
    return fYes ? TPromptAnswer::Yes : TPromptAnswer::No;
}

// One line of standard input without its line break. On a terminal the user is asked for it
// and what is typed is not shown.
QString ReadPassword() {
    // Only a terminal gets the prompt and the echo change. A password piped in is read silently
    // and adds nothing to standard error.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        // Echo goes off before the question is asked, and nothing typed ahead is thrown away.
        if (tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            // Only ECHO is cleared. Line mode stays on, so the input still arrives a whole line at
            // a time.
            quiet.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
        std::fprintf(stderr, "Password: ");
        std::fflush(stderr);
    }
    std::string line;
    // Reads byte by byte up to a newline or the end of input, and the newline is not kept. Input
    // that is empty or at end of file gives an empty password.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line += char(c);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The user's Enter was not echoed, so a newline is printed to end the prompt line.
        std::fprintf(stderr, "\n");
    }
    // A CRLF line end leaves a carriage return behind. For example, "abc\r\n" reads as "abc\r",
    // and the "\r" is stripped here.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line.c_str());
}

void Print(const QString& line) { std::printf("%s\n", line.toLocal8Bit().constData()); }

std::unique_ptr<TSession> MakeToolSession(QStringList& args) {
    // --server and --ca are taken first, so they never reach the command's own argument checks. An
    // empty or absent --server keeps the stored base address.
    const QString server = TakeOption(args, QStringLiteral("--server"));
    const QString ca = TakeOption(args, QStringLiteral("--ca"));
    TServerAddresses addresses = TServerAddresses::FromSettings();
    if (!server.isEmpty())
        addresses = addresses.WithBase(server);
    auto session = std::make_unique<TSession>();
    session->OpenServer(addresses);
    TServerFlows* flows = &session->Flows();
    // A CA file that AddCaCertificateFile rejects ends the setup with EFolioError, naming the
    // file.
    if (!ca.isEmpty() && !flows->QXRWebCopy.AddCaCertificateFile(ca))
        throw EFolioError(QStringLiteral("--ca: no certificate in %1").arg(ca));
    // The key read from this file goes into the flows' fUpdateKey. A file that ReadUpdateKeyFile
    // cannot read raises an error carrying its reason.
    const QString updateKey = TakeOption(args, QStringLiteral("--update-key"));
    if (!updateKey.isEmpty()) {
        QString why;
        const std::optional<QByteArray> key = ReadUpdateKeyFile(updateKey, why);
        if (!key)
            throw EFolioError(QStringLiteral("--update-key: ") + why);
        flows->fUpdateKey = *key;
    }
    TServerView& view = flows->View();
    // Server error reports go to standard error as a caption followed by indented lines. Reports
    // marked as not to be shown are dropped.
    view.errorReport = [](const QString& caption, const QStringList& lines, bool show) {
        if (!show)
            return;
        std::fprintf(stderr, "%s:\n", caption.toLocal8Bit().constData());
        for (const QString& line : lines)
            std::fprintf(stderr, "  %s\n", line.toLocal8Bit().constData());
    };
    return session;
}

std::unique_ptr<TDocSet> LoadToolPackage(const QString& fileName) {
    TLoadedPackage package = ReadPackageFile(fileName);
    // A read that yields no set raises an error. When the reader gave no reason, a generic one is
    // used, for example "x.qrb: not a Quirebook or Sheaflet package".
    if (!package.set)
        throw EFolioError(QStringLiteral("%1: %2").arg(
            fileName, package.error.isEmpty() ? QStringLiteral("not a Quirebook or Sheaflet package") : package.error));
    package.set->fFileName = fileName;
    return std::move(package.set);
}

TToolLogin ToolLogin(TSession& session, TDocSet& set, QStringList& args) {
    TServerFlows& flows = session.Flows();
    // Presence is checked before TakeOption removes the options. An option given with an empty
    // value therefore still replaces the held value, and the empty value is then refused below.
    const bool emailGiven = args.contains(QStringLiteral("--email"));
    const bool passwordGiven = args.contains(QStringLiteral("--password"));
    const QString email = TakeOption(args, QStringLiteral("--email"));
    const QString password = TakeOption(args, QStringLiteral("--password"));
    // Fields not given on the command line keep whatever TLogin holds from the session's account.
    TLogin login(flows, session.Account());
    if (emailGiven)
        login.fEditEmail = email;
    if (passwordGiven)
        login.fEditPassword = password;
    // Both an email and a password are needed before TLogin's Ok is tried.
    if (login.fEditEmail.isEmpty() || login.fEditPassword.isEmpty()) {
        std::fprintf(stderr, "foliotool: no account: give --email and --password (none is stored)\n");
        return TToolLogin::Refused;
    }
    if (login.Ok(set))
        return TToolLogin::Accepted;
    std::fprintf(stderr, "foliotool: log-in failed: %s\n", login.fErrors.trimmed().toLocal8Bit().constData());
    // NoAnswer when the transport failed, so the caller can tell "no answer" apart from a refused
    // account; otherwise Refused.
    return flows.TransportFailure().Happened() ? TToolLogin::NoAnswer : TToolLogin::Refused;
}
