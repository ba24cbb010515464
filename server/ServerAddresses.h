#pragma once

#include <QString>

// Every address the server flows use. The defaults name the maker's servers over HTTPS; the
// settings may replace them, the server environment swaps their host, and a base address
// (foliotool --server, a local document server) replaces scheme, host and port of all of them.
struct TServerAddresses {
    QString requestHandler;
    QString netparcels;
    QString dtd;
    QString productCatalog;
    QString passwordReminder;

    static TServerAddresses Defaults();
    // From the settings store: stored addresses, older defaults replaced by the current ones,
    // then the server environment ("Server") applied.
    static TServerAddresses FromSettings();
    // Scheme, host and port of every address taken from base ("https://127.0.0.1:8443").
    TServerAddresses WithBase(const QString& base) const;
};

// The host part of an address: after "://" and any user part ending in "@", up to the first "/".
QString UrlHostPart(const QString& url);
QString WithUrlHostPart(const QString& url, const QString& host);
// The server environments, numbered as the "Server" setting stores them.
enum class TServerKind { Production = 0, Stage = 1, Dev = 2, UserDefined = 3 };
// Their names, in that order.
inline constexpr const char* kServerEnvironments[] = {"Production", "stage", "dev", "user defined"};
// A stored "Server" number as a kind; a number no kind has reads as production.
TServerKind ServerKindOf(int stored);
// The host a kind stands for; a user-defined server is the host of the given request-handler
// address, the others are the maker's.
QString EnvironmentHost(TServerKind kind, const QString& requestHandler);
