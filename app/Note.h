#pragma once

#include "xmldocument.h"

#include <string>

// A participant's personal note for a room under the root "Note", one
// "NoteNode" per document: room id, own login name and the note text (GBK).
class CNote : public XmlDocument
{
public:
    // Starts with the root already in place.
    CNote();

    void Init();
    // Adds the node and steps back to the root.
    void AddNoteInfo(const std::string &roomID, const std::string &userName, const std::string &content);
    // Changes nothing after AddNoteInfo; senders call it before taking the text.
    void FininshAdd();
    // The last node of doc wins; without a node the outputs keep their values.
    void GetNoteInfo(const std::string &doc, std::string &roomID, std::string &userName, std::string &content);
};
