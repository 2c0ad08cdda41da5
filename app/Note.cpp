/*
 * Writes a participant's note as one XML node and reads it back; the constructor opens the root,
 * so AddNoteInfo can follow at once.
 */
#include "Note.h"

#include "xmlrecord.h"

CNote::CNote()
{
    Init();
}

void CNote::Init()
{
    AddElem("Note");
}

void CNote::AddNoteInfo(const std::string &roomID, const std::string &userName, const std::string &content)
{
    XmlRecord::add(*this, "NoteNode", {{"roomID", roomID}, {"userName", userName}, {"content", content}});
    OutOfElem();
}

void CNote::FininshAdd()
{
    OutOfElem();
}

void CNote::GetNoteInfo(const std::string &doc, std::string &roomID, std::string &userName, std::string &content)
{
    // The same three attribute names as in AddNoteInfo; change them together.
    XmlRecord::forEach(doc, "NoteNode", [&](const XmlDocument &node) {
        roomID = node.GetAttrib("roomID");
        userName = node.GetAttrib("userName");
        content = node.GetAttrib("content");
    });
}
