/*
 * Wraps a pugixml tree with a three-handle cursor and a writer of its own. SetDoc and Load both
 * end in parse(), which replaces the tree; the handles point into that tree, so replacing it goes
 * together with ResetPos. The Add, Find, Into and Out calls move the cursor, and attributes act on
 * main_ alone. GetDoc ignores the cursor and walks the whole tree, and Save stores exactly what it
 * returns.
 */
#include "xmldocument.h"

#include <QFile>
#include <QSaveFile>

#include <cstring>

namespace {

// Escapes are resolved, but neither line ends nor white space inside
// attribute values are normalised: a stored chat line keeps its CR LF and LF
// exactly. Comments, declarations and processing instructions are dropped.
constexpr unsigned int kParseOptions = pugi::parse_cdata | pugi::parse_escapes;

// CDATA counts as text here, so GetDoc writes it back escaped, not as a CDATA section.
bool isWritten(const pugi::xml_node &node)
{
    const pugi::xml_node_type type = node.type();
    return type == pugi::node_element || type == pugi::node_pcdata || type == pugi::node_cdata;
}

// The node passed in is itself a candidate; a null node gives null.
pugi::xml_node firstWritten(pugi::xml_node node)
{
    while (node && !isWritten(node))
        node = node.next_sibling();
    return node;
}

pugi::xml_node nextWritten(const pugi::xml_node &node)
{
    return firstWritten(node.next_sibling());
}

// Works byte by byte, which suits GBK too: its trail bytes start at 0x40, above all five escaped
// characters. Quotes are escaped only where they could end an attribute value.
void appendEscaped(std::string &out, const char *text, bool inAttribute)
{
    for (const char *p = text; *p; ++p) {
        switch (*p) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += inAttribute ? "&quot;" : "\"";
            break;
        case '\'':
            out += inAttribute ? "&apos;" : "'";
            break;
        default:
            out += *p;
        }
    }
}

// Leaves the tag unclosed, because only the caller knows whether children follow.
void appendOpenTag(std::string &out, const pugi::xml_node &element)
{
    out += '<';
    out += element.name();
    for (const pugi::xml_attribute &attribute : element.attributes()) {
        out += ' ';
        out += attribute.name();
        out += "=\"";
        appendEscaped(out, attribute.value(), true);
        out += '"';
    }
}

// Text nodes count as a level: a root holding one element that holds text has depth 3.
int depthOf(const pugi::xml_node &root)
{
    // Walked without recursion, so no input can exhaust the stack.
    int deepest = 0;
    int depth = 0;
    pugi::xml_node node = root.first_child();
    if (node)
        depth = 1;
    while (node) {
        if (depth > deepest)
            deepest = depth;
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        // Climbs to the nearest ancestor that has a next sibling, dropping one level per step.
        // Reaching root means the walk is done.
        while (node && !node.next_sibling() && node != root) {
            node = node.parent();
            --depth;
        }
        if (!node || node == root)
            break;
        node = node.next_sibling();
    }
    return deepest;
}

// Tests the starting node too, so callers pass the first node that may match, not the current one.
pugi::xml_node nextElement(pugi::xml_node node, const std::string &name)
{
    for (; node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element && (name.empty() || name == node.name()))
            return node;
    }
    return pugi::xml_node();
}

} // namespace

XmlDocument::XmlDocument()
{
    ResetPos();
}

bool XmlDocument::parse(const char *data, std::size_t size)
{
    document_.reset();
    ResetPos();
    // The server's documents are GBK without a declaration, the history file
    // UTF-8: either way the bytes are taken as they are, never converted.
    const pugi::xml_parse_result result = document_.load_buffer(data, size, kParseOptions, pugi::encoding_utf8);
    if (!result || !document_.document_element() || depthOf(document_) > kMaxDepth) {
        // pugixml keeps what it read before an error, so the partial tree has to be thrown away.
        document_.reset();
        ResetPos();
        return false;
    }
    ResetPos();
    return true;
}

bool XmlDocument::SetDoc(const std::string &text)
{
    // The cut is made here and not in parse(), because Load treats a NUL as damage.
    const std::size_t end = text.find('\0');
    return parse(text.data(), end == std::string::npos ? text.size() : end);
}

std::string XmlDocument::GetDoc() const
{
    std::string out;
    pugi::xml_node node = firstWritten(document_.first_child());
    while (node) {
        if (node.type() == pugi::node_element) {
            appendOpenTag(out, node);
            const pugi::xml_node child = firstWritten(node.first_child());
            if (child) {
                out += '>';
                // No line break goes before text, since it would become part of the text when read
                // back.
                if (child.type() == pugi::node_element)
                    out += "\r\n";
                node = child;
                continue;
            }
            out += "/>\r\n";
        } else {
            appendEscaped(out, node.value(), false);
        }
        // Close every element whose last child has just been written.
        while (node && !nextWritten(node)) {
            // Traced: a root with one empty child gives three lines, the root's start tag, the
            // child, and the root's end tag written here.
            node = node.parent();
            if (!node || node.type() == pugi::node_document)
                return out;
            out += "</";
            out += node.name();
            out += ">\r\n";
        }
        node = nextWritten(node);
    }
    return out;
}

bool XmlDocument::Load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        document_.reset();
        ResetPos();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got even when reading fails, so the error state is checked
    // separately.
    if (file.error() != QFileDevice::NoError || bytes.contains('\0')) {
        // A file cut short by a crash is often padded with zero bytes.
        document_.reset();
        ResetPos();
        return false;
    }
    return parse(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool XmlDocument::Save(const QString &path) const
{
    const std::string text = GetDoc();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // After a short write the commit only discards the temporary file, and the old file stays.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

bool XmlDocument::AddElem(const std::string &name)
{
    if (name.empty())
        return false;
    if (parent_.type() == pugi::node_document && document_.document_element())
        return false;
    // With a and c under the parent and a current, adding b gives a, b, c. With nothing current
    // the new element goes last.
    pugi::xml_node added = main_ ? parent_.insert_child_after(pugi::node_element, main_)
                                 : parent_.append_child(pugi::node_element);
    if (!added)
        return false;
    added.set_name(name.c_str());
    main_ = added;
    child_ = pugi::xml_node();
    return true;
}

bool XmlDocument::AddChildElem(const std::string &name)
{
    if (!main_ || name.empty())
        return false;
    pugi::xml_node added = main_.append_child(pugi::node_element);
    if (!added)
        return false;
    added.set_name(name.c_str());
    // main_ stays put, so SetAttrib still acts on the parent until IntoElem is called.
    child_ = added;
    return true;
}

bool XmlDocument::IntoElem()
{
    if (!main_ || !child_)
        return false;
    // The order matters: each handle is copied before the next line overwrites it.
    parent_ = main_;
    main_ = child_;
    child_ = pugi::xml_node();
    return true;
}

bool XmlDocument::OutOfElem()
{
    if (!parent_ || parent_.type() == pugi::node_document)
        return false;
    // Keeping the element just left as child_ lets the next FindChildElem go on after it, which
    // XmlRecord::forEach relies on.
    child_ = main_;
    main_ = parent_;
    parent_ = parent_.parent();
    return true;
}

bool XmlDocument::FindElem(const std::string &name)
{
    // The search never wraps round, and a failed one leaves the position unchanged.
    const pugi::xml_node found = nextElement(main_ ? main_.next_sibling() : parent_.first_child(), name);
    if (!found)
        return false;
    main_ = found;
    child_ = pugi::xml_node();
    return true;
}

bool XmlDocument::FindChildElem(const std::string &name)
{
    // The element made current here stays current even if the child search then fails.
    if (!main_ && !FindElem())
        return false;
    const pugi::xml_node found = nextElement(child_ ? child_.next_sibling() : main_.first_child(), name);
    if (!found)
        return false;
    child_ = found;
    return true;
}

bool XmlDocument::SetAttrib(const std::string &name, const std::string &value)
{
    if (!main_ || name.empty())
        return false;
    pugi::xml_attribute attribute = main_.attribute(name.c_str());
    if (!attribute)
        attribute = main_.append_attribute(name.c_str());
    return attribute && attribute.set_value(value.c_str());
}

std::string XmlDocument::GetAttrib(const std::string &name) const
{
    if (!main_)
        return std::string();
    // pugixml gives empty text for a missing attribute, so absent and empty look the same.
    return main_.attribute(name.c_str()).value();
}

bool XmlDocument::RemoveElem()
{
    if (!main_)
        return false;
    // Looked up before the removal, which invalidates main_. If no element precedes it, nothing is
    // current and the next FindElem starts at the parent's first child.
    pugi::xml_node before = main_.previous_sibling();
    while (before && before.type() != pugi::node_element)
        before = before.previous_sibling();
    if (!parent_.remove_child(main_))
        return false;
    main_ = before;
    child_ = pugi::xml_node();
    return true;
}

void XmlDocument::ResetPos()
{
    parent_ = document_;
    main_ = pugi::xml_node();
    child_ = pugi::xml_node();
}

std::string XmlDocument::payloadText(const char *data, int length)
{
    if (!data || length <= 0)
        return std::string();
    // The search is bounded by length because a payload need not contain a NUL.
    const void *nul = std::memchr(data, '\0', static_cast<std::size_t>(length));
    const std::size_t size = nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - data)
                                 : static_cast<std::size_t>(length);
    return std::string(data, size);
}
