#pragma once

// The XML records of the protocol as the server reads and writes them:
// attribute values are bytes (GBK or UTF-8, as the client put them) and
// come back exactly, line breaks included, which is how the client's own
// documents carry them. Only what the records use: elements with
// attributes, found by name anywhere in the document.

#include <QByteArray>

#include <utility>
#include <vector>

namespace SimXml {

class Attributes
{
public:
    void add(const QByteArray &name, const QByteArray &value) { list_.emplace_back(name, value); }
    // The value of the attribute, empty when it is absent.
    QByteArray value(const QByteArray &name) const;
    const std::vector<std::pair<QByteArray, QByteArray>> &list() const { return list_; }

private:
    std::vector<std::pair<QByteArray, QByteArray>> list_;
};

// Every element of that name, in document order, with its attributes
// (entities decoded). A document cut short yields what was whole.
std::vector<Attributes> elements(const QByteArray &document, const QByteArray &name);

// An empty element with these attributes, in their order, values escaped.
QByteArray element(const QByteArray &name, const Attributes &attributes);
// A root element holding these lines (CR LF between them); an empty root
// without children.
QByteArray document(const QByteArray &root, const std::vector<QByteArray> &children);

} // namespace SimXml
