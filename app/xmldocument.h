#pragma once

#include <pugixml.hpp>

#include <QString>

#include <string>

// The XML document that every meeting record and the chat history are built
// on. It keeps a position in the tree the way record code walks it: a parent
// element, the current ("main") element under it, and a current child of the
// main element. Writers add elements and step in and out; readers find
// children by name in document order and read attributes.
//
// Values are byte strings kept exactly as given (GBK from the server, UTF-8
// in the chat history): nothing here converts them. The text it writes has
// the layout the server and older history files use: no declaration, every
// element on a line of its own, lines ended by CR LF, an element without
// children as an empty-element tag, attributes in the order they were set,
// and the five predefined entities in attribute values. Line breaks inside
// attribute values are written and read back as they are.
//
// Not thread-safe: an object belongs to one thread at a time.
class XmlDocument
{
public:
    // Documents nested deeper than this are refused as a whole. Real records
    // are at most four levels deep; the limit keeps hostile input harmless.
    static constexpr int kMaxDepth = 32;

    XmlDocument();
    XmlDocument(const XmlDocument &) = delete;
    XmlDocument &operator=(const XmlDocument &) = delete;

    // Parses text into the document, cut at its first NUL. A text that is not
    // well formed, has no root element or nests too deep leaves the document
    // empty and returns false. The position is reset either way.
    bool SetDoc(const std::string &text);
    // The document text in the layout described above; empty for an empty
    // document.
    std::string GetDoc() const;

    // Loads a file (false when it cannot be read or is not a whole, well
    // formed document; a NUL inside counts as damage). Save replaces the
    // file atomically: the old file stays intact until the new one is
    // complete on disk.
    bool Load(const QString &path);
    bool Save(const QString &path) const;

    // Adds an element after the current one (the root when the document is
    // empty) and makes it current. A second root is refused.
    bool AddElem(const std::string &name);
    // Adds an element as the last child of the current one and makes it the
    // current child.
    bool AddChildElem(const std::string &name);

    // The current child becomes the current element.
    bool IntoElem();
    // The current element becomes the current child of its parent. Refused
    // at the root.
    bool OutOfElem();

    // Moves to the next element after the current one (the first under the
    // parent when none is current) with that name; an empty name matches any.
    bool FindElem(const std::string &name = std::string());
    // The same among the children of the current element; with no current
    // element the first top-level element becomes current first.
    bool FindChildElem(const std::string &name = std::string());

    // Attributes of the current element. Setting an absent attribute appends
    // it, so attributes keep the order of the first set; a missing attribute
    // reads as empty text.
    bool SetAttrib(const std::string &name, const std::string &value);
    std::string GetAttrib(const std::string &name) const;

    // Removes the current element; the element before it becomes current.
    bool RemoveElem();
    // Back to the top of the document, nothing current.
    void ResetPos();

    // The text of a received payload: up to its first NUL, or all of it.
    static std::string payloadText(const char *data, int length);

private:
    bool parse(const char *data, std::size_t size);

    pugi::xml_document document_;
    pugi::xml_node parent_;
    pugi::xml_node main_;
    pugi::xml_node child_;
};
