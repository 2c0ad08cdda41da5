#pragma once

#include "xmldocument.h"

#include <initializer_list>
#include <string>
#include <utility>

// What the record families share: adding one record element with its
// attributes in a fixed order, walking the records of a received document,
// and reading a decimal value that came over the wire.
namespace XmlRecord {

using Attribute = std::pair<const char *, const std::string &>;

// Adds element as the last child of the current element, steps into it and
// sets the attributes in the order given.
void add(XmlDocument &document, const char *element, std::initializer_list<Attribute> attributes);

// Parses doc in a document of its own and calls read(document) once for each
// child of the root named element, in document order, with that child as the
// current element. A document that is not well formed, or nests too deep,
// has no records.
template <typename Read>
void forEach(const std::string &doc, const char *element, Read read)
{
    XmlDocument document;
    if (!document.SetDoc(doc))
        return;
    while (document.FindChildElem(element)) {
        document.IntoElem();
        read(static_cast<const XmlDocument &>(document));
        document.OutOfElem();
    }
}

// The value of a decimal text ("%d" form, optional sign, surrounding blanks
// allowed); fallback for an empty, non-decimal or out-of-range text.
int decimal(const std::string &text, int fallback);

} // namespace XmlRecord
