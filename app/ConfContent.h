#pragma once

#include "xmldocument.h"

#include <string>

// The current room's settings and meeting content under the root
// "ConfContent", one "ConfContentNode" per document. The room is named by
// its name; the node carries no id. The room password and the times travel
// as the caller converted them (UTF-8), the other texts as GBK.
class CConfContent : public XmlDocument
{
public:
    // Starts with the root already in place.
    CConfContent();

    void Init();
    // The request: name and (empty) content only.
    void AddConfContentInfo(const std::string &roomName, const std::string &content);
    // The change: every setting.
    void AddConfContentInfo(const std::string &roomName, const std::string &content, const std::string &isPW,
                            const std::string &roomPW, const std::string &type, const std::string &limitVideo,
                            const std::string &limitFile, const std::string &beginTime, const std::string &endTime,
                            const std::string &attendNum, const std::string &roomDeptID,
                            const std::string &roomDeptShow);
    // The writers step back to the root themselves; this then changes nothing.
    void FininshAdd();

    // Every node of doc overwrites the outputs in turn (the last one wins);
    // a document without a node leaves them as they were.
    void GetConfContentInfo(const std::string &doc, std::string &roomName, std::string &content, std::string &isPW,
                            std::string &roomPW, std::string &type, std::string &limitVideo, std::string &limitFile,
                            std::string &beginTime, std::string &endTime, std::string &attendNum,
                            std::string &roomDeptID, std::string &roomDeptShow);
};
