#pragma once

#include "xmldocument.h"

#include <string>
#include <vector>

// Votes, ballots and results under the root "Vote": one "VoteMessage" per
// vote, its options as "voteNode" children and, in a result, each option's
// voters as "userNode" children. Every field holds its attribute's text as
// received (GBK for the question, option texts and names); an absent
// attribute gives empty text.

// One option of a vote.
struct CVoteData {
    std::string id;
    std::string voteID;
    std::string name;
    std::string value;
};

// One vote with its options in document order.
struct CVoteMSG {
    std::string id;
    std::string status;
    std::string spanTime;
    std::string roomID;
    std::string MSG;
    std::string isMulti;
    std::string isSinged;
    std::vector<CVoteData> voteData;
};

// One option of a result with the names of those who chose it.
struct CVoteDataResult {
    std::string id;
    std::string voteID;
    std::string name;
    std::string value;
    std::vector<std::string> userNames;
};

// One vote of a result.
struct CVoteMSGResult {
    std::string id;
    std::string status;
    std::string spanTime;
    std::string roomID;
    std::string MSG;
    std::string isMulti;
    std::string isSinged;
    std::vector<CVoteDataResult> voteData;
};

// Writers: Init, then per vote AddVoteInfo (or AddVoteCheckInfo for a
// ballot), its options, and FininshAdd. Readers parse a document of their
// own and append to the list without clearing it.
class CVoteMessage : public XmlDocument
{
public:
    CVoteMessage() = default;

    void Init();
    // Adds a vote and steps into it, so the options become its children.
    void AddVoteInfo(const std::string &id, const std::string &status, const std::string &spanTime,
                     const std::string &roomID, const std::string &MSG, const std::string &isMulti,
                     const std::string &isSinged);
    // The same for a ballot, with the voter as eighth attribute.
    void AddVoteCheckInfo(const std::string &id, const std::string &status, const std::string &spanTime,
                          const std::string &roomID, const std::string &MSG, const std::string &isMulti,
                          const std::string &isSinged, const std::string &username);
    // One option of the current vote; steps back out to the vote.
    void AddVoteVlaue(const std::string &id, const std::string &voteID, const std::string &name,
                      const std::string &value);
    // One chosen option of the current ballot; steps back out to the ballot.
    void AddVoteVlaueCheck(const std::string &id, const std::string &voteID, const std::string &username);
    // Steps out of the vote back to the root.
    void FininshAdd();

    void GetVoteInfo(const std::string &doc, std::vector<CVoteMSG> &votes);
    void GetVoteInfoResult(const std::string &doc, std::vector<CVoteMSGResult> &results);
};
