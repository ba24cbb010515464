#pragma once

#include <QString>
#include <pugixml.hpp>

// Package XML holds 8-bit text in the Windows code page; these helpers convert at the DOM's edge.
// Lookups by name ignore case, as the package readers always have.

pugi::xml_node AppendElement(pugi::xml_node parent, const QString& name);
pugi::xml_node AppendTextElement(pugi::xml_node parent, const char* name, const QString& text);

pugi::xml_node ChildNoCase(pugi::xml_node parent, const char* name);
pugi::xml_attribute AttributeNoCase(pugi::xml_node node, const char* name);
// Text content of an element (text and CDATA children), or of a child path such as "Template/Name".
QString ElementText(pugi::xml_node node);
QString ChildText(pugi::xml_node parent, const char* path);
QString AttributeText(pugi::xml_node node, const char* name);
