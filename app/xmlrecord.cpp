/*
 * Builds records through the XmlDocument cursor and turns decimal text into an int without
 * exceptions.
 */
#include "xmlrecord.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace XmlRecord {

void add(XmlDocument &document, const char *element, std::initializer_list<Attribute> attributes)
{
    document.AddChildElem(element);
    // SetAttrib acts on the current element, so the step in comes first. The position stays there
    // until the caller steps out.
    document.IntoElem();
    for (const Attribute &attribute : attributes)
        document.SetAttrib(attribute.first, attribute.second);
}

int decimal(const std::string &text, int fallback)
{
    // strtol never throws; every way it can fail is checked instead.
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return fallback;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')
        ++end;
    // Comparing with the full size also refuses text after an embedded NUL; "12 " gives 12, "12x"
    // the fallback.
    if (*end != '\0' || end != text.c_str() + text.size())
        return fallback;
    return static_cast<int>(value);
}

} // namespace XmlRecord
