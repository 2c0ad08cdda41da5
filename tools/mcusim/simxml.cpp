/*
 * Reads and writes attribute-only XML by scanning bytes, without building a tree. Reading searches
 * for an opening tag by name, walks its quoted attributes and decodes each value. Writing goes the
 * other way: attributes are escaped into self-closing elements, which are then joined as lines
 * under a root. No state is kept between calls.
 */
#include "simxml.h"

#include <cctype>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArray decoded(const QByteArray &raw)
{
    QByteArray text;
    for (int i = 0; i < raw.size(); ++i) {
        const int end = raw[i] == '&' ? raw.indexOf(';', i) : -1;
        if (end < 0) {
            text += raw[i];
            continue;
        }
        const QByteArray entity = raw.mid(i + 1, end - i - 1);
        if (entity == "amp")
            text += '&';
        else if (entity == "lt")
            text += '<';
        else if (entity == "gt")
            text += '>';
        else if (entity == "quot")
            text += '"';
        else if (entity == "apos")
            text += '\'';
        else if (entity.startsWith("#x"))
            text += static_cast<char>(entity.mid(2).toInt(nullptr, 16));
        else if (entity.startsWith('#'))
            text += static_cast<char>(entity.mid(1).toInt());
        else
            text += raw.mid(i, end - i + 1);
        // Resuming after the semicolon means decoded output is not scanned again: "&amp;lt;"
        // becomes "&lt;", not "<".
        i = end;
    }
    return text;
}

// Works per character, so the ampersands it inserts are not escaped again. Apostrophes can stay
// because element() puts values in double quotes.
QByteArray escaped(const QByteArray &value)
{
    QByteArray text;
    for (const char c : value) {
        switch (c) {
        case '&': text += "&amp;"; break;
        case '<': text += "&lt;"; break;
        case '>': text += "&gt;"; break;
        case '"': text += "&quot;"; break;
        default: text += c; break;
        }
    }
    return text;
}

} // namespace

namespace SimXml {

// With duplicate names the first one added wins.
QByteArray Attributes::value(const QByteArray &name) const
{
    for (const auto &attribute : list_) {
        if (attribute.first == name)
            return attribute.second;
    }
    return QByteArray();
}

std::vector<Attributes> elements(const QByteArray &document, const QByteArray &name)
{
    std::vector<Attributes> found;
    const QByteArray opening = '<' + name;
    // The search resumes one byte past the last match, not after the element, so elements nested
    // in one of the same name are found too.
    for (int at = document.indexOf(opening); at >= 0; at = document.indexOf(opening, at + 1)) {
        int i = at + opening.size();
        // Searching for "User" also hits "<UserList"; the byte after the name must end it.
        if (i >= document.size() || !(isBlank(document[i]) || document[i] == '/' || document[i] == '>'))
            continue; // a longer name
        Attributes attributes;
        // Set only when the tag's end is reached, so a truncated or malformed tag is dropped with
        // the attributes already read.
        bool whole = false;
        while (i < document.size()) {
            while (i < document.size() && isBlank(document[i]))
                ++i;
            if (i >= document.size())
                break;
            if (document[i] == '/' || document[i] == '>') {
                whole = true;
                break;
            }
            const int equals = document.indexOf('=', i);
            if (equals < 0 || equals + 1 >= document.size())
                break;
            const QByteArray attributeName = document.mid(i, equals - i).trimmed();
            int quote = equals + 1;
            while (quote < document.size() && isBlank(document[quote]))
                ++quote;
            if (quote >= document.size() || (document[quote] != '"' && document[quote] != '\''))
                break;
            // Only the same quote character closes the value, and decoding comes afterwards, so
            // "&quot;" cannot end it early.
            const int close = document.indexOf(document[quote], quote + 1);
            if (close < 0)
                break;
            attributes.add(attributeName, decoded(document.mid(quote + 1, close - quote - 1)));
            i = close + 1;
        }
        if (whole)
            found.push_back(attributes);
    }
    return found;
}

QByteArray element(const QByteArray &name, const Attributes &attributes)
{
    QByteArray text = '<' + name;
    for (const auto &attribute : attributes.list())
        text += ' ' + attribute.first + "=\"" + escaped(attribute.second) + '"';
    return text + "/>";
}

// Children are inserted as they are, so they must already be escaped markup.
QByteArray document(const QByteArray &root, const std::vector<QByteArray> &children)
{
    if (children.empty())
        return '<' + root + "/>";
    QByteArray text = '<' + root + ">\r\n";
    for (const QByteArray &child : children)
        text += child + "\r\n";
    return text + "</" + root + '>';
}

} // namespace SimXml
