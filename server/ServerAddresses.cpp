/*
 * Works out the addresses the server flows use, splitting host and path by plain string search
 * rather than by QUrl. FromSettings reads each stored address and upgrades older defaults, writing
 * them back to the settings. It then applies the environment from the "Server" setting by swapping
 * the host. WithBase uses QUrl to replace scheme, host and port at once.
 */
#include "server/ServerAddresses.h"

#include <QUrl>

#include "platform/Settings.h"

namespace {

const QString kProductionHost = QStringLiteral("qxr.quillory.com");
const QString kDownloadHost = QStringLiteral("download.quillory.com");
const QString kRequestHandlerPath = QStringLiteral("/webservices/qydirect/xml");
const QString kOlderRequestHandlerPath = QStringLiteral("/servlet/RequestHandler");
const QString kCatalogPath = QStringLiteral("/media/download/software/versions/qxrsoftwareversions.xml");
const QString kOlderCatalogPath = QStringLiteral("/download/software/versions/qxrsoftwareversions.xml");

QString Https(const QString& host, const QString& path) { return QStringLiteral("https://") + host + path; }

// The path part of an address (from the first "/" after the host), without any query.
QString UrlPath(const QString& url) {
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const QString rest = scheme < 0 ? url : url.mid(scheme + 3);
    const qsizetype slash = rest.indexOf(u'/');
    return slash < 0 ? QString() : rest.mid(slash).section(u'?', 0, 0);
}

// True only when both the host and the path match, ignoring case. A stored address with the older
// path on any other host is kept as it is.
bool IsOlderDefault(const QString& stored, const QString& host, const QString& olderPath) {
    return UrlHostPart(stored).compare(host, Qt::CaseInsensitive) == 0 &&
           UrlPath(stored).compare(olderPath, Qt::CaseInsensitive) == 0;
}

// Only scheme, host and port change; path and query stay. A base without a port gives port -1, so
// the address's own port is dropped.
QString WithBase(const QString& url, const QUrl& base) {
    QUrl u(url);
    u.setScheme(base.scheme());
    u.setHost(base.host());
    u.setPort(base.port());
    return u.toString();
}

} // namespace

QString UrlHostPart(const QString& url) {
    QString rest = url;
    const qsizetype scheme = rest.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        rest = rest.mid(scheme + 3);
    const qsizetype slash = rest.indexOf(u'/');
    QString authority = slash < 0 ? rest : rest.left(slash);
    const qsizetype at = authority.lastIndexOf(u'@');
    return at < 0 ? authority : authority.mid(at + 1);
}

QString WithUrlHostPart(const QString& url, const QString& host) {
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    const qsizetype slash = url.indexOf(u'/', start);
    const qsizetype end = slash < 0 ? url.size() : slash;
    const qsizetype at = url.mid(start, end - start).lastIndexOf(u'@');
    const qsizetype hostStart = at < 0 ? start : start + at + 1;
    return url.left(hostStart) + host + url.mid(end);
}

TServerKind ServerKindOf(int stored) {
    // Only 0 to 3 map to a kind; -1 or 7 read as Production.
    return stored >= int(TServerKind::Production) && stored <= int(TServerKind::UserDefined) ? TServerKind(stored)
                                                                                             : TServerKind::Production;
}

QString EnvironmentHost(TServerKind kind, const QString& requestHandler) {
    switch (kind) {
    case TServerKind::Stage:
    case TServerKind::Dev:
        // Stage and Dev get their lowercase name from kServerEnvironments followed by "-" and the
        // production host.
        return QLatin1String(kServerEnvironments[int(kind)]) + u'-' + kProductionHost;
    case TServerKind::UserDefined:
        return UrlHostPart(requestHandler);
    case TServerKind::Production:
        break;
    }
    return kProductionHost;
}

TServerAddresses TServerAddresses::Defaults() {
    return {Https(kProductionHost, kRequestHandlerPath),
            Https(kProductionHost, QStringLiteral("/webservices/netparcels/Process")),
            Https(kProductionHost, QStringLiteral("/webservices/dtd/QXRDocumentServerRequest.dtd")),
            Https(kDownloadHost, kCatalogPath),
            Https(kProductionHost, QStringLiteral("/webservices/login/emailpass.jsp"))};
}

TServerAddresses TServerAddresses::FromSettings() {
    const TServerAddresses defaults = Defaults();
    TServerAddresses a;
    a.requestHandler = GetURLForRequestHandler(defaults.requestHandler);
    // An address still on the older request-handler path is moved to the current default and
    // written back, so the upgrade happens once.
    if (IsOlderDefault(a.requestHandler, kProductionHost, kOlderRequestHandlerPath)) {
        a.requestHandler = defaults.requestHandler;
        SetURLForRequestHandler(a.requestHandler);
    }
    a.netparcels = GetNetparcelsWPwd(defaults.netparcels);
    a.dtd = GetURLForDTD(defaults.dtd);
    a.productCatalog = GetURLForCurrentFolioview(defaults.productCatalog);
    // The catalog is reset as well when its path ends in ".exe".
    if (IsOlderDefault(a.productCatalog, kDownloadHost, kOlderCatalogPath) ||
        UrlPath(a.productCatalog).endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        a.productCatalog = defaults.productCatalog;
        SetURLForCurrentFolioview(a.productCatalog);
    }
    // The password reminder is never read from the settings.
    a.passwordReminder = defaults.passwordReminder;

    const TServerKind environment = ServerKindOf(GetServer());
    // Only a user-defined environment keeps the stored request handler. The others take the
    // default, so a stored request-handler address only counts for UserDefined.
    if (environment != TServerKind::UserDefined)
        a.requestHandler = defaults.requestHandler;
    const QString host = EnvironmentHost(environment, a.requestHandler);
    // productCatalog is not in this list and keeps its own host.
    for (QString* url : {&a.requestHandler, &a.netparcels, &a.dtd, &a.passwordReminder})
        *url = WithUrlHostPart(*url, host);
    return a;
}

TServerAddresses TServerAddresses::WithBase(const QString& base) const {
    const QUrl b(base);
    return {::WithBase(requestHandler, b), ::WithBase(netparcels, b), ::WithBase(dtd, b), ::WithBase(productCatalog, b),
            ::WithBase(passwordReminder, b)};
}
