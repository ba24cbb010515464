/*
 * The fetch and fetch-url commands download a package and write it to the -o file only after it
 * parses as a package. fetch sends a pickup code, with an optional pass phrase, through
 * SubmitNetparcels and maps each outcome to its own exit code. fetch-url downloads from an address
 * through GetWebShflet. While fetch runs, the desktop opener is replaced, so a page the server
 * answers with is copied beside the output instead of being opened. The previous opener is put
 * back however Fetch returns.
 */
#include "tools/foliotool/Command.h"
#include "tools/foliotool/ServerTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "docset/PackageFile.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopOpen.h"
#include "platform/Errors.h"

#include <cstdio>

namespace {

const char* kFetchUsage =
    "fetch CODE [--pass PHRASE] -o OUT.shf [--server URL] [--ca FILE]   fetch a package by its pickup code. "
    "Exit 0: saved; 3: a pass phrase is needed (or did not match): run again with --pass; 4: the server answered "
    "with a page (saved as Netparcels.htm beside OUT); 5: the server's answer code (shown); 6: what arrived is no "
    "package (nothing written); 1: no answer";

// Exit code for a download that does not parse as a package. Exit 1 stays reserved for no answer.
constexpr int kNoPackage = 6;

// Only what reads as a Quirebook or a Sheaflet replaces or creates OUT: an error page or a
// transfer gone wrong must not take the place of a package.
int SaveFetched(const TQXRMemoryStream& package, const QString& out) {
    TLoadedPackage read;
    try {
        // A parse that throws is treated like one that returns no set, and the exception's message
        // becomes the reason shown.
        read = ReadPackage(package);
    } catch (const std::exception& e) {
        read.error = QString::fromLocal8Bit(e.what());
    }
    if (!read.set) {
        std::fprintf(stderr, "foliotool: what arrived (%lld bytes) is not a package: %s\nNothing was written to %s\n",
                     static_cast<long long>(package.Size()), qPrintable(read.error), qPrintable(out));
        return kNoPackage;
    }
    // The bytes are written exactly as received, not rewritten from the parsed set.
    WriteFileAtomically(out, package.Bytes());
    Print(QStringLiteral("Saved %1 bytes to %2").arg(package.Size()).arg(out));
    return 0;
}

int Fetch(QStringList args) {
    TToolPrompt prompt(true);
    auto session = MakeToolSession(args);
    TServerFlows& flows = session->Flows();
    // --server and --ca were already taken by MakeToolSession. Without --pass, the phrase passed
    // on is empty.
    const QString pass = TakeOption(args, QStringLiteral("--pass"));
    const QString out = TakeOption(args, QStringLiteral("-o"));
    if (args.size() != 1 || out.isEmpty())
        return Fail(QStringLiteral("usage: fetch CODE [--pass PHRASE] -o OUT.shf [--server URL] [--ca FILE]"));
    // A page the server answers with is kept beside the output instead of opened.
    QString page;
    // The opener receives the file that the flows would open. It copies that file to
    // Netparcels.htm in OUT's folder and records the path in page for the HtmlPage report. It
    // returns false when the source cannot be read or the copy fails.
    const TDesktopOpener previous = SetDesktopOpener([&](const QString& file) {
        page = QFileInfo(out).absoluteDir().filePath(QStringLiteral("Netparcels.htm"));
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly))
            return false;
        try {
            WriteFileAtomically(page, source.readAll());
        } catch (const EFolioError& e) {
            std::fprintf(stderr, "foliotool: %s\n", qPrintable(e.Message()));
            return false;
        }
        return true;
    });
    // Puts the previous opener back when Fetch leaves by any return or exception. The replacement
    // lambda refers to locals of this call and must not outlive it.
    struct TRestore {
        const TDesktopOpener& opener;
        ~TRestore() { SetDesktopOpener(opener); }
    } restore{previous};
    TQXRMemoryStream package;
    const TPickupResult result = flows.SubmitNetparcels(args[0], pass, package);
    switch (result.outcome) {
    case TPickupResult::TOutcome::Package:
        return SaveFetched(package, out);
    case TPickupResult::TOutcome::PassPhraseNeeded:
        // Exit 3. The label the server gives for the phrase is shown, so the user knows what to
        // pass with --pass.
        Print(QStringLiteral("A pass phrase is needed: %1").arg(result.passPhraseLabel));
        return 3;
    case TPickupResult::TOutcome::HtmlPage:
        Print(QStringLiteral("The server answered with a page: %1").arg(page));
        return 4;
    // TryAgain and Cancelled both report the server's answer code and exit 5.
    case TPickupResult::TOutcome::TryAgain:
    case TPickupResult::TOutcome::Cancelled:
        Print(QStringLiteral("The server answered with code %1").arg(result.code));
        return 5;
    // A failed transfer falls through to exit 1.
    case TPickupResult::TOutcome::TransferFailed:
        break;
    }
    return 1;
}

int FetchUrl(QStringList args) {
    TToolPrompt prompt(true);
    auto session = MakeToolSession(args);
    TServerFlows& flows = session->Flows();
    const QString out = TakeOption(args, QStringLiteral("-o"));
    if (args.size() != 1 || out.isEmpty())
        return Fail(QStringLiteral("usage: fetch-url URL -o OUT.shf [--server URL] [--ca FILE]"));
    TQXRMemoryStream package;
    // fetch-url has no pass phrase and no page handling. Getting no answer gives exit 1, and
    // whatever did arrive is checked by SaveFetched in the same way as for fetch.
    if (!flows.GetWebShflet(args[0], package))
        return 1;
    return SaveFetched(package, out);
}

} // namespace

FOLIOTOOL_COMMAND(fetch, "fetch", kFetchUsage, Fetch)
FOLIOTOOL_COMMAND(fetchUrl, "fetch-url",
                  "fetch-url URL -o OUT.shf [--ca FILE]   download a package from an address. Exit 0: saved; 6: what "
                  "arrived is no package (nothing written); 1: no answer",
                  FetchUrl)
