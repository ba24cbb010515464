#include "docset/XmlText.h"

#include <QByteArray>
#include <QList>
#include <cstring>
#include <strings.h>

#include "platform/Ansi.h"

pugi::xml_node AppendElement(pugi::xml_node parent, const QString& name) {
    return parent.append_child(ToAnsi(name).constData());
}

pugi::xml_node AppendTextElement(pugi::xml_node parent, const char* name, const QString& text) {
    pugi::xml_node element = parent.append_child(name);
    if (!text.isEmpty())
        element.append_child(pugi::node_pcdata).set_value(ToAnsi(text).constData());
    return element;
}

pugi::xml_node ChildNoCase(pugi::xml_node parent, const char* name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && strcasecmp(child.name(), name) == 0)
            return child;
    return pugi::xml_node();
}

pugi::xml_attribute AttributeNoCase(pugi::xml_node node, const char* name) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (strcasecmp(a.name(), name) == 0)
            return a;
    return pugi::xml_attribute();
}

QString ElementText(pugi::xml_node node) {
    QByteArray text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return FromAnsi(text);
}

QString ChildText(pugi::xml_node parent, const char* path) {
    pugi::xml_node node = parent;
    const QByteArray parts(path);
    for (const QByteArray& part : parts.split('/')) {
        node = ChildNoCase(node, part.constData());
        if (!node)
            return QString();
    }
    return ElementText(node);
}

QString AttributeText(pugi::xml_node node, const char* name) {
    pugi::xml_attribute a = AttributeNoCase(node, name);
    return a ? FromAnsi(QByteArray(a.value())) : QString();
}
