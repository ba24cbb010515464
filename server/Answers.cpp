#include "server/Answers.h"

#include <pugixml.hpp>

namespace {

bool Parse(pugi::xml_document& doc, const QByteArray& bytes, QString* error = nullptr) {
    const pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default,
                                                          pugi::encoding_auto);
    if (!result && error)
        *error = QStringLiteral("%1 at offset %2").arg(QString::fromUtf8(result.description())).arg(result.offset);
    return bool(result);
}

bool NameIs(const pugi::xml_node& node, const char* name) { return std::string_view(node.name()) == name; }

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// The text and CDATA children of an element (answers are UTF-8, unlike package XML).
QString ElementText(const pugi::xml_node& node) {
    QByteArray text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return QString::fromUtf8(text);
}

} // namespace

TServerAnswer ReadServerAnswer(const QByteArray& answer) {
    TServerAnswer result;
    pugi::xml_document doc;
    if (!Parse(doc, answer, &result.parseError))
        return result;
    result.wellFormed = true;
    const pugi::xml_node root = doc.document_element();
    if (!NameIs(root, "QXRDocumentServerResponse"))
        return result;
    result.success = std::string_view(root.attribute("status").value()) == "Success";
    for (const pugi::xml_node message : root.children("Message")) {
        const QString text = ElementText(message);
        result.messages << text;
        if (result.success && result.remoteUser.isNull() &&
            std::string_view(message.attribute("category").value()) == "Debug" &&
            text.contains(QLatin1String("Remote User:")))
            result.remoteUser = text.mid(text.indexOf(u':') + 1).left(50);
    }
    return result;
}

TPickupAnswer ReadPickupAnswer(const QByteArray& answer) {
    TPickupAnswer result;
    if (!answer.contains("SheafletResponse code=\"")) {
        result.kind = answer.startsWith("<!DOCTYPE HTML PUBLIC") ? TPickupAnswer::TKind::HtmlPage
                                                                 : TPickupAnswer::TKind::Package;
        return result;
    }
    result.kind = TPickupAnswer::TKind::Response;
    pugi::xml_document doc;
    if (!Parse(doc, answer))
        doc.reset(); // half a document counts as none
    const pugi::xml_node root = doc.document_element();
    const pugi::xml_attribute code = NameIs(root, "SheafletResponse") ? root.attribute("code") : pugi::xml_attribute();
    if (!code) {
        result.code = 201;
    } else {
        bool ok = false;
        const int value = Utf8(code.value()).trimmed().toInt(&ok);
        result.code = ok ? value : 0;
    }
    if (root) {
        if (const pugi::xml_node passType = root.child("PassType"))
            result.passPhraseLabel = ElementText(passType) + u':';
        if (result.passPhraseLabel.startsWith(u'*'))
            result.passPhraseLabel = QStringLiteral("Password:");
        if (result.code > 1)
            for (const pugi::xml_node message : root.children("Message"))
                result.messages += u'\n' + Utf8(message.attribute("text").value());
    }
    return result;
}

const TCatalogApplication* TProductCatalog::Find(const QString& name) const {
    for (const TCatalogApplication& application : applications)
        if (application.name == name)
            return &application;
    return nullptr;
}

std::optional<TProductCatalog> ReadProductCatalog(const QByteArray& catalog) {
    pugi::xml_document doc;
    if (!Parse(doc, catalog))
        return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (!NameIs(root, "SoftwareProducts"))
        return std::nullopt;
    TProductCatalog result;
    for (const pugi::xml_node node : root.children("Application")) {
        TCatalogApplication application;
        application.name = Utf8(node.attribute("Name").value());
        application.version = Utf8(node.attribute("Version").value());
        application.crc = Utf8(node.attribute("CRC").value());
        application.url = Utf8(node.attribute("URL").value());
        application.size = node.attribute("Size").as_llong(-1);
        for (const pugi::xml_node patch : node.children("Patch"))
            application.patches.push_back({Utf8(patch.attribute("ClientVersion").value()),
                                           Utf8(patch.attribute("DestinationVersion").value()),
                                           Utf8(patch.attribute("URL").value()), patch.attribute("Size").as_llong(-1),
                                           Utf8(patch.attribute("CRC").value())});
        result.applications.push_back(std::move(application));
    }
    return result;
}

QString NormalisedVersion(const QString& version) {
    QStringList parts = version.split(u'.');
    for (QString& part : parts)
        part = part.rightJustified(3, u'0');
    QString text = parts.join(u'.');
    while (text.size() <= 14)
        text += QLatin1String(".000");
    return text;
}
