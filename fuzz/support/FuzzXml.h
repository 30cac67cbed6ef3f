// Checks of the XML documents the plug-in builds from outside texts.
#pragma once

#include <QString>
#include <QStringList>

// Whether an XML 1.0 document can carry the text unchanged as element content: no control
// characters but tab and line feed (a carriage return comes back as a line feed), no
// non-characters, no lone surrogates.
bool FuzzXmlCarries(const QString& text);

// Reads the document; empty when it is well-formed and the texts of the elements called
// elementName are exactly expected, else what is wrong.
QString FuzzXmlMismatch(const QString& document, const QString& elementName, const QStringList& expected);
