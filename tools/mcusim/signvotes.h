#pragma once

// The server's sign-in records and votes, per room, for the length of a
// run: finished sign-ins uploaded by chairmen (73) and their history (74,
// cleared by 75); votes with their options (created 95, changed, published
// or ended 94, deleted 93, listed 92 for the chairman and 102 for everybody),
// ballots (96, answered 97 counted, 98 already voted, 100 refused) and
// results (101). Only a chairman changes records. The sender's room and
// name are those of its connection, whatever a document says. Not
// thread-safe: the server calls it under its own lock.
//
// Configuration statements (preloaded records; text as one word each):
//   vote ROOMID STATUS MULTI SIGNED QUESTION OPTION OPTION...
//                              a vote (ids 1, 2, ... in order), status -1..2
//   ballot VOTEID VOTER LABEL...   a ballot of VOTER for the options labelled
//   sign ROOMID DATE TIME CONTENT NAME,NAME...   a finished sign-in ("-" no content)

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class SignVoteRecords
{
public:
    struct Sender {
        int roomId = 0;
        QByteArray name; // GBK
        bool chairman = false;
    };
    struct Reply {
        int type = 0;
        QByteArray payload;
    };
    enum class Statement { NotMine, Read, Bad };

    // Whether a message type is one of ours.
    static bool handles(int type);
    // Handles one message; returns the answers to its sender.
    std::vector<Reply> handle(const Sender &sender, int type, const QByteArray &payload);

    // One configuration statement (already split into words).
    Statement parse(const QStringList &words, QString *error);

private:
    struct Option {
        int id = 0;
        QByteArray name;  // GBK label
        QByteArray value; // GBK text
        std::vector<QByteArray> voters;
    };
    struct Vote {
        int id = 0;
        int roomId = 0;
        QByteArray status;
        QByteArray question;
        QByteArray isMulti;
        QByteArray isSinged;
        std::vector<Option> options;
        std::vector<QByteArray> voters; // everybody who cast a ballot
    };
    struct SignRecord {
        QByteArray signTime, number, content, userNames;
    };

    Vote *findVote(int roomId, const QByteArray &id);
    QByteArray voteDocument(int roomId, bool published, bool withVoters, int onlyId = 0) const;
    void store(const Sender &sender, const QByteArray &document, bool create);
    int cast(const Sender &sender, const QByteArray &document);
    void setOptions(Vote &vote, const std::vector<std::pair<QByteArray, QByteArray>> &options);

    std::vector<Vote> votes_;
    std::map<int, std::vector<SignRecord>> signs_;
    int nextVoteId_ = 1;
    int nextOptionId_ = 1;
};
