#pragma once

#include <QString>
#include <exception>
#include <string>

// The one exception type libfolio raises. The message is the text a user sees, so it is
// kept as QString; what() gives it in UTF-8 for logs and tests.
class EFolioError : public std::exception {
public:
    explicit EFolioError(const QString& message) : fMessage(message), fUtf8(message.toStdString()) {}
    const QString& Message() const { return fMessage; }
    const char* what() const noexcept override { return fUtf8.c_str(); }

private:
    QString fMessage;
    std::string fUtf8;
};
