/*
 * Keeps finished sign-ins and votes in memory and answers the messages that read or change them.
 * handle() sends each message type to its branch: uploads and vote documents are parsed into
 * records, store() creates or updates votes, cast() counts a ballot, and voteDocument() builds the
 * three kinds of vote listing from the same data. parse() fills the same containers from
 * configuration words and draws on the same id counters, so preloaded and created votes never
 * share an id. A vote's status governs what may still change and whether ballots count.
 */
#include "signvotes.h"

#include "gbktext.h"
#include "sign.h"
#include "voteInfo.h"
#include "wire.h"
#include "xmlrecord.h"

#include <algorithm>

namespace {

std::string text(const QByteArray &bytes)
{
    return bytes.toStdString();
}

QByteArray bytes(const std::string &text)
{
    return QByteArray::fromStdString(text);
}

// The status stays text but is compared as a number in store(), so only these four values may get
// into a vote. By the checks below, -1 and 0 can still be edited, 1 takes ballots, and 1 and 2
// appear in the published lists.
bool knownStatus(const QByteArray &status)
{
    return status == "-1" || status == "0" || status == "1" || status == "2";
}

} // namespace

bool SignVoteRecords::handles(int type)
{
    switch (type) {
    case Wire::SignUpload:
    case Wire::SignRecords:
    case Wire::SignDelete:
    case Wire::VoteList:
    case Wire::VoteDelete:
    case Wire::VotePublish:
    case Wire::VoteCreate:
    case Wire::VoteCast:
    case Wire::VoteResult:
    case Wire::VoteInformation:
        return true;
    default:
        return false;
    }
}

std::vector<SignVoteRecords::Reply> SignVoteRecords::handle(const Sender &sender, int type, const QByteArray &payload)
{
    // Room 0 is the default of Sender; such a sender gets no answer at all, not even an empty
    // list.
    if (!sender.roomId)
        return {};
    switch (type) {
    case Wire::SignUpload:
        // An upload from anybody but a chairman is dropped without a reply; a chairman's is
        // appended to the room's earlier records.
        if (sender.chairman) {
            std::vector<CSignData> records;
            CSignDataMessage().GetSignInfo(text(payload), records);
            for (const CSignData &record : records) {
                signs_[sender.roomId].push_back({bytes(record.signTime()), QByteArray::number(record.number()),
                                                 bytes(record.content()), bytes(record.userNames())});
            }
        }
        return {};
    case Wire::SignRecords: {
        CSignDataMessage document;
        document.Init();
        // The subscript creates an empty history for a room that has none, so the answer is then a
        // document without records.
        for (const SignRecord &record : signs_[sender.roomId]) {
            document.AddSignInfo(std::to_string(sender.roomId), text(record.signTime), text(record.number),
                                 text(record.content), text(record.userNames));
            document.FininshAdd();
        }
        return {{Wire::SignRecords, bytes(document.GetDoc())}};
    }
    case Wire::SignDelete:
        if (sender.chairman)
            signs_.erase(sender.roomId);
        return {};
    case Wire::VoteList:
        // The plain list shows votes of every status; the two requests below pass published as
        // true and so leave out -1 and 0.
        return {{Wire::VoteList, voteDocument(sender.roomId, false, false)}};
    case Wire::VoteInformation:
        return {{Wire::VoteInformation, voteDocument(sender.roomId, true, false)}};
    case Wire::VoteResult:
        // The payload is the vote's id. Anything that is not a number converts to 0, which
        // voteDocument() takes as no filter, so the results of all published votes of the room are
        // sent.
        return {{Wire::VoteResult, voteDocument(sender.roomId, true, true, payload.trimmed().toInt())}};
    case Wire::VoteDelete:
        if (sender.chairman) {
            // Ids are compared as decimal text after trimming: " 7 " finds vote 7, "07" does not.
            const QByteArray id = payload.trimmed();
            votes_.erase(std::remove_if(votes_.begin(), votes_.end(),
                                        [&](const Vote &vote) {
                                            return vote.roomId == sender.roomId && QByteArray::number(vote.id) == id;
                                        }),
                         votes_.end());
        }
        return {};
    case Wire::VoteCreate:
    case Wire::VotePublish:
        if (sender.chairman)
            store(sender, payload, type == Wire::VoteCreate);
        return {};
    case Wire::VoteCast:
        // The reply's type alone carries the verdict; its payload is empty.
        return {{cast(sender, payload), QByteArray()}};
    default:
        return {};
    }
}

// The pointer leads into votes_, so it must not be kept across anything that adds or removes
// votes. Asking for the room as well keeps a sender from reaching a vote of another room.
SignVoteRecords::Vote *SignVoteRecords::findVote(int roomId, const QByteArray &id)
{
    for (Vote &vote : votes_) {
        if (vote.roomId == roomId && QByteArray::number(vote.id) == id)
            return &vote;
    }
    return nullptr;
}

// Replaces the options unless names, values, order and count are all unchanged. New options get
// fresh ids and no voters: if a vote with options 1 and 2 has one text edited, and no other option
// was created since, both come back as 3 and 4.
void SignVoteRecords::setOptions(Vote &vote, const std::vector<std::pair<QByteArray, QByteArray>> &options)
{
    // The same options keep their ids (a publication resends them).
    const bool same = std::equal(vote.options.begin(), vote.options.end(), options.begin(), options.end(),
                                 [](const Option &kept, const std::pair<QByteArray, QByteArray> &sent) {
                                     return kept.name == sent.first && kept.value == sent.second;
                                 });
    if (same)
        return;
    vote.options.clear();
    for (const auto &option : options)
        vote.options.push_back({nextOptionId_++, option.first, option.second, {}});
}

// Takes every vote in the document. Creation gives each a new id and ignores the one it carries;
// otherwise the id has to name a vote of the sender's room, and a record that fails is skipped
// while the rest go on.
void SignVoteRecords::store(const Sender &sender, const QByteArray &document, bool create)
{
    std::vector<CVoteMSG> received;
    CVoteMessage().GetVoteInfo(text(document), received);
    for (const CVoteMSG &message : received) {
        std::vector<std::pair<QByteArray, QByteArray>> options;
        for (const CVoteData &option : message.voteData)
            options.emplace_back(bytes(option.name), bytes(option.value));
        const QByteArray status = bytes(message.status);
        if (create) {
            Vote vote;
            vote.id = nextVoteId_++;
            vote.roomId = sender.roomId;
            // An unknown status falls back to the earliest state here, whereas an update with one
            // is ignored.
            vote.status = knownStatus(status) ? status : QByteArray("-1");
            vote.question = bytes(message.MSG);
            vote.isMulti = bytes(message.isMulti);
            vote.isSinged = bytes(message.isSinged);
            setOptions(vote, options);
            votes_.push_back(std::move(vote));
            continue;
        }
        Vote *vote = findVote(sender.roomId, bytes(message.id));
        if (!vote || !knownStatus(status))
            continue;
        // Before voting opens everything may change; afterwards only the
        // state moves on (options keep their ids and ballots).
        if (vote->status == "-1" || vote->status == "0") {
            vote->question = bytes(message.MSG);
            vote->isMulti = bytes(message.isMulti);
            vote->isSinged = bytes(message.isSinged);
            setOptions(*vote, options);
            // While the vote is still editable, any known status is taken, including a step back
            // from 0 to -1.
            vote->status = status;
        } else if (status.toInt() > vote->status.toInt()) {
            // From here on the status only grows: 1 to 2 is taken, 2 to 1 is ignored.
            vote->status = status;
        }
    }
}

// Checks the whole ballot before recording anything, so a refused one leaves no partial count
// behind.
int SignVoteRecords::cast(const Sender &sender, const QByteArray &document)
{
    std::vector<CVoteMSG> ballots;
    CVoteMessage().GetVoteInfo(text(document), ballots);
    if (ballots.size() != 1)
        return Wire::VoteNotice100;
    const CVoteMSG &ballot = ballots.front();
    Vote *vote = findVote(sender.roomId, bytes(ballot.id));
    if (!vote || vote->status != "1")
        return Wire::VoteNotice100;
    // This comes before the ticks are looked at, so a second ballot is answered as a repeat even
    // if its options are wrong.
    if (std::find(vote->voters.begin(), vote->voters.end(), sender.name) != vote->voters.end())
        return Wire::VoteNotice98;
    // The pointers stay valid because nothing below adds or removes options.
    std::vector<Option *> chosen;
    for (const CVoteData &tick : ballot.voteData) {
        const auto option = std::find_if(vote->options.begin(), vote->options.end(), [&](const Option &o) {
            return QByteArray::number(o.id) == bytes(tick.id);
        });
        // A repeated tick would otherwise enter the voter twice under one option.
        if (option == vote->options.end() || std::find(chosen.begin(), chosen.end(), &*option) != chosen.end())
            return Wire::VoteNotice100;
        chosen.push_back(&*option);
    }
    // Two ticks pass only if isMulti is exactly "1"; an empty ballot is refused for either kind of
    // vote.
    if (chosen.empty() || (chosen.size() > 1 && vote->isMulti != "1"))
        return Wire::VoteNotice100;
    // The voter is who logged in on this connection, whatever the ballot says.
    for (Option *option : chosen)
        option->voters.push_back(sender.name);
    vote->voters.push_back(sender.name);
    return Wire::VoteNotice97;
}

QByteArray SignVoteRecords::voteDocument(int roomId, bool published, bool withVoters, int onlyId) const
{
    CVoteMessage document;
    document.Init();
    for (const Vote &vote : votes_) {
        // 0 can stand for every vote because ids start at 1.
        if (vote.roomId != roomId || (onlyId && vote.id != onlyId))
            continue;
        if (published && vote.status != "1" && vote.status != "2")
            continue;
        const std::string id = std::to_string(vote.id);
        document.AddVoteInfo(id, text(vote.status), "8", std::to_string(vote.roomId), text(vote.question),
                             text(vote.isMulti), text(vote.isSinged));
        for (const Option &option : vote.options) {
            if (!withVoters) {
                document.AddVoteVlaue(std::to_string(option.id), id, text(option.name), text(option.value));
                continue;
            }
            // The option is closed only after the voter loop, so its userNode entries sit inside
            // it. Each add() here needs its own OutOfElem().
            XmlRecord::add(document, "voteNode",
                           {{"id", std::to_string(option.id)},
                            {"voteID", id},
                            {"name", text(option.name)},
                            {"value", text(option.value)}});
            for (const QByteArray &voter : option.voters) {
                XmlRecord::add(document, "userNode", {{"username", text(voter)}});
                document.OutOfElem();
            }
            document.OutOfElem();
        }
        document.FininshAdd();
    }
    return bytes(document.GetDoc());
}

// Reads one statement and leaves *error untouched unless it returns Bad. value() gives an empty
// string for a missing word, so a short statement fails the checks instead of reading past the
// list.
SignVoteRecords::Statement SignVoteRecords::parse(const QStringList &words, QString *error)
{
    const QString &key = words.value(0);
    bool ok = false;
    if (key == QLatin1String("vote")) {
        const int roomId = words.value(1).toInt(&ok);
        const QByteArray status = words.value(2).toLatin1();
        // Eight words are the keyword, five fields and at least two options.
        if (!ok || words.size() < 8 || !knownStatus(status)) {
            *error = QStringLiteral("vote ROOMID STATUS MULTI SIGNED QUESTION OPTION OPTION...");
            return Statement::Bad;
        }
        Vote vote;
        vote.id = nextVoteId_++;
        vote.roomId = roomId;
        vote.status = status;
        vote.isMulti = words[3].toLatin1();
        vote.isSinged = words[4].toLatin1();
        vote.question = GbkText::fromUnicode(words[5]);
        std::vector<std::pair<QByteArray, QByteArray>> options;
        for (int i = 6; i < words.size(); ++i) {
            // Labels follow position: word 6 becomes A, word 7 becomes B. Ballot statements refer
            // to these labels, not to option ids.
            const char label = static_cast<char>('A' + (i - 6) % 26);
            options.emplace_back(QByteArray(1, label), GbkText::fromUnicode(words[i]));
        }
        setOptions(vote, options);
        votes_.push_back(std::move(vote));
        return Statement::Read;
    }
    if (key == QLatin1String("ballot")) {
        const int voteId = words.value(1).toInt(&ok);
        Vote *vote = nullptr;
        // Ids are unique across rooms, so the statement needs no room.
        for (Vote &candidate : votes_) {
            if (candidate.id == voteId)
                vote = &candidate;
        }
        if (!ok || !vote || words.size() < 4) {
            *error = QStringLiteral("ballot VOTEID VOTER LABEL... (after its vote)");
            return Statement::Bad;
        }
        const QByteArray voter = GbkText::fromUnicode(words[2]);
        for (int i = 3; i < words.size(); ++i) {
            for (Option &option : vote->options) {
                if (option.name == words[i].toLatin1())
                    option.voters.push_back(voter);
            }
        }
        vote->voters.push_back(voter);
        return Statement::Read;
    }
    if (key == QLatin1String("sign")) {
        const int roomId = words.value(1).toInt(&ok);
        if (!ok || words.size() != 6) {
            *error = QStringLiteral("sign ROOMID DATE TIME CONTENT NAME,NAME...");
            return Statement::Bad;
        }
        // A word cannot be empty in this format, so a dash stands for no content.
        const QString content = words[4] == QLatin1String("-") ? QString() : words[4];
        const QByteArray names = GbkText::fromUnicode(words[5]);
        // The number of people is derived from the commas: "a,b,c" has two and gives 3. Counting
        // bytes works in GBK because a comma is never the second byte of a character.
        signs_[roomId].push_back({(words[2] + QLatin1Char(' ') + words[3]).toUtf8(),
                                  QByteArray::number(names.count(',') + 1), GbkText::fromUnicode(content), names});
        return Statement::Read;
    }
    return Statement::NotMine;
}
