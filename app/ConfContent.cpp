/*
 * Writes and reads the single node that carries a room's settings and content. The constructor
 * opens the root, one of the two AddConfContentInfo overloads adds the node and returns to the
 * root, and GetConfContentInfo takes such a text apart into separate strings. Reading works on the
 * text passed in and leaves the object's own document alone.
 */
#include "ConfContent.h"

#include "xmlrecord.h"

CConfContent::CConfContent()
{
    Init();
}

void CConfContent::Init()
{
    AddElem("ConfContent");
}

void CConfContent::AddConfContentInfo(const std::string &roomName, const std::string &content)
{
    XmlRecord::add(*this, "ConfContentNode", {{"roomName", roomName}, {"content", content}});
    // The step out happens here, whereas CConferenceMangerMessage leaves it to its caller.
    OutOfElem();
}

// Twelve strings in a row: the order of the arguments is the only thing that ties a value to its
// attribute, so a new setting has to be added at the same place in the declaration, here and in
// the callers.
void CConfContent::AddConfContentInfo(const std::string &roomName, const std::string &content,
                                      const std::string &isPW, const std::string &roomPW, const std::string &type,
                                      const std::string &limitVideo, const std::string &limitFile,
                                      const std::string &beginTime, const std::string &endTime,
                                      const std::string &attendNum, const std::string &roomDeptID,
                                      const std::string &roomDeptShow)
{
    XmlRecord::add(*this, "ConfContentNode",
                   {{"roomName", roomName},
                    {"content", content},
                    {"isPW", isPW},
                    {"roomPW", roomPW},
                    {"type", type},
                    {"limitVideo", limitVideo},
                    {"limitFile", limitFile},
                    {"beginTime", beginTime},
                    {"endTime", endTime},
                    {"attendNum", attendNum},
                    {"roomDeptID", roomDeptID},
                    {"roomDeptShow", roomDeptShow}});
    OutOfElem();
}

void CConfContent::FininshAdd()
{
    OutOfElem();
}

// Each output is assigned for a node, even one written by the short overload with just roomName
// and content, so values the caller held before are not kept for the attributes such a node lacks.
void CConfContent::GetConfContentInfo(const std::string &doc, std::string &roomName, std::string &content,
                                      std::string &isPW, std::string &roomPW, std::string &type,
                                      std::string &limitVideo, std::string &limitFile, std::string &beginTime,
                                      std::string &endTime, std::string &attendNum, std::string &roomDeptID,
                                      std::string &roomDeptShow)
{
    XmlRecord::forEach(doc, "ConfContentNode", [&](const XmlDocument &node) {
        roomName = node.GetAttrib("roomName");
        content = node.GetAttrib("content");
        isPW = node.GetAttrib("isPW");
        roomPW = node.GetAttrib("roomPW");
        type = node.GetAttrib("type");
        limitVideo = node.GetAttrib("limitVideo");
        limitFile = node.GetAttrib("limitFile");
        beginTime = node.GetAttrib("beginTime");
        endTime = node.GetAttrib("endTime");
        attendNum = node.GetAttrib("attendNum");
        roomDeptID = node.GetAttrib("roomDeptID");
        roomDeptShow = node.GetAttrib("roomDeptShow");
    });
}
