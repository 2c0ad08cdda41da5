/*
 * Writes votes, ballots and results as XML and reads them back into structs. The writers depend on
 * the document's current position: a vote is added and entered, its options are added inside it,
 * and FininshAdd leaves it so that the next vote becomes its sibling. Both readers share one
 * template that walks votes, options and, for results, voters in a separate document, so the
 * position and content of the object they are called on stay untouched.
 */
#include "voteInfo.h"

#include "xmlrecord.h"

#include <type_traits>

namespace {

const char *const kVote = "VoteMessage";
const char *const kOption = "voteNode";
const char *const kVoter = "userNode";

// A template because the plain and the result structs share member names but no base class.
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

// Reads every vote under the root with its options; for a result, each
// option's voters as well.
template <typename Vote>
void readVotes(const std::string &doc, std::vector<Vote> &votes)
{
    using Option = typename decltype(Vote::voteData)::value_type;
    XmlDocument document;
    // Text that cannot be parsed leaves the caller's list as it was.
    if (!document.SetDoc(doc))
        return;
    // Each IntoElem below is matched by an OutOfElem, so the search resumes among the siblings at
    // its own level. A missing one would make the next search look inside the element just read.
    while (document.FindChildElem(kVote)) {
        document.IntoElem();
        Vote vote;
        readVoteAttributes(document, vote);
        while (document.FindChildElem(kOption)) {
            document.IntoElem();
            Option option;
            readOptionAttributes(document, option);
            // Decided at compile time, since CVoteData has no userNames and an ordinary if would
            // not compile for it.
            if constexpr (std::is_same_v<Option, CVoteDataResult>) {
                while (document.FindChildElem(kVoter)) {
                    document.IntoElem();
                    option.userNames.push_back(document.GetAttrib("username"));
                    document.OutOfElem();
                }
            }
            vote.voteData.push_back(std::move(option));
            document.OutOfElem();
        }
        votes.push_back(std::move(vote));
        document.OutOfElem();
    }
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
    // The position stays inside the new vote, which is what lets AddVoteCheckInfo set one more
    // attribute on it.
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
    AddVoteInfo(id, status, spanTime, roomID, MSG, isMulti, isSinged);
    // Appended, so the voter is the eighth attribute.
    SetAttrib("username", username);
}

void CVoteMessage::AddVoteVlaue(const std::string &id, const std::string &voteID, const std::string &name,
                                const std::string &value)
{
    XmlRecord::add(*this, kOption, {{"id", id}, {"voteID", voteID}, {"name", name}, {"value", value}});
    // Without this step the next option would be nested in this one instead of following it.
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
    readVotes(doc, votes);
}

void CVoteMessage::GetVoteInfoResult(const std::string &doc, std::vector<CVoteMSGResult> &results)
{
    // The element type of the list selects the reading of voters; GetVoteInfo passes over them.
    readVotes(doc, results);
}
