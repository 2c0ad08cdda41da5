#include "voteInfo.h"

#include "xmlrecord.h"

namespace {

const char *const kVote = "VoteMessage";
const char *const kOption = "voteNode";
const char *const kVoter = "userNode";

template <typename Vote>
void readVoteAttributes(const XmlDocument &node, Vote &vote)
{
    vote.id = node.GetAttrib("id");
    vote.status = node.GetAttrib("status");
    vote.spanTime = node.GetAttrib("spanTime");
    vote.roomID = node.GetAttrib("roomID");
    vote.MSG = node.GetAttrib("MSG");
    vote.isMulti = node.GetAttrib("isMulti");
    vote.isSinged = node.GetAttrib("isSinged");
}

template <typename Option>
void readOptionAttributes(const XmlDocument &node, Option &option)
{
    option.id = node.GetAttrib("id");
    option.voteID = node.GetAttrib("voteID");
    option.name = node.GetAttrib("name");
    option.value = node.GetAttrib("value");
}

} // namespace

void CVoteMessage::Init()
{
    AddElem("Vote");
}

void CVoteMessage::AddVoteInfo(const std::string &id, const std::string &status, const std::string &spanTime,
                               const std::string &roomID, const std::string &MSG, const std::string &isMulti,
                               const std::string &isSinged)
{
    XmlRecord::add(*this, kVote,
                   {{"id", id},
                    {"status", status},
                    {"spanTime", spanTime},
                    {"roomID", roomID},
                    {"MSG", MSG},
                    {"isMulti", isMulti},
                    {"isSinged", isSinged}});
}

void CVoteMessage::AddVoteCheckInfo(const std::string &id, const std::string &status, const std::string &spanTime,
                                    const std::string &roomID, const std::string &MSG, const std::string &isMulti,
                                    const std::string &isSinged, const std::string &username)
{
    XmlRecord::add(*this, kVote,
                   {{"id", id},
                    {"status", status},
                    {"spanTime", spanTime},
                    {"roomID", roomID},
                    {"MSG", MSG},
                    {"isMulti", isMulti},
                    {"isSinged", isSinged},
                    {"username", username}});
}

void CVoteMessage::AddVoteVlaue(const std::string &id, const std::string &voteID, const std::string &name,
                                const std::string &value)
{
    XmlRecord::add(*this, kOption, {{"id", id}, {"voteID", voteID}, {"name", name}, {"value", value}});
    OutOfElem();
}

void CVoteMessage::AddVoteVlaueCheck(const std::string &id, const std::string &voteID, const std::string &username)
{
    XmlRecord::add(*this, kOption, {{"id", id}, {"voteID", voteID}, {"username", username}});
    OutOfElem();
}

void CVoteMessage::FininshAdd()
{
    OutOfElem();
}

void CVoteMessage::GetVoteInfo(const std::string &doc, std::vector<CVoteMSG> &votes)
{
    XmlDocument document;
    if (!document.SetDoc(doc))
        return;
    while (document.FindChildElem(kVote)) {
        document.IntoElem();
        CVoteMSG vote;
        readVoteAttributes(document, vote);
        while (document.FindChildElem(kOption)) {
            document.IntoElem();
            CVoteData option;
            readOptionAttributes(document, option);
            vote.voteData.push_back(std::move(option));
            document.OutOfElem();
        }
        votes.push_back(std::move(vote));
        document.OutOfElem();
    }
}

void CVoteMessage::GetVoteInfoResult(const std::string &doc, std::vector<CVoteMSGResult> &results)
{
    XmlDocument document;
    if (!document.SetDoc(doc))
        return;
    while (document.FindChildElem(kVote)) {
        document.IntoElem();
        CVoteMSGResult vote;
        readVoteAttributes(document, vote);
        while (document.FindChildElem(kOption)) {
            document.IntoElem();
            CVoteDataResult option;
            readOptionAttributes(document, option);
            while (document.FindChildElem(kVoter)) {
                document.IntoElem();
                option.userNames.push_back(document.GetAttrib("username"));
                document.OutOfElem();
            }
            vote.voteData.push_back(std::move(option));
            document.OutOfElem();
        }
        results.push_back(std::move(vote));
        document.OutOfElem();
    }
}
