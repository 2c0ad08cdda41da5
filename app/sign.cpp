/*
 * Keeps a sign-in record behind its own mutex and converts such records to and from XML. A running
 * record goes from BeginSign through AddUser calls to FinishSign; UploadDocument turns a snapshot
 * of a record into one document, and GetSignInfo builds records from a history document. Names
 * exist in two forms: AddUser fills the list names_, while parsing fills the joined text
 * userNames_.
 */
#include "sign.h"

#include "localtimetext.h"
#include "xmlrecord.h"


#include <algorithm>

namespace {
// "(主席)" in GBK.
const char kChairmanSuffix[] = "\x28\xD6\xF7\xCF\xAF\x29";
} // namespace

// refreshFlag_ keeps its null default, so later changes to the copy never signal the views that
// watch the original.
CSignData::CSignData(const CSignData &other)
{
    std::lock_guard<std::mutex> lock(other.mutex_);
    signTime_ = other.signTime_;
    state_ = other.state_;
    number_ = other.number_;
    roomID_ = other.roomID_;
    content_ = other.content_;
    userNames_ = other.userNames_;
    names_ = other.names_;
}

CSignData &CSignData::operator=(const CSignData &other)
{
    if (this == &other)
        return *this;
    // The copy takes and drops the other record's lock before this one's is taken, so two threads
    // running a = b and b = a cannot deadlock. The target keeps its own refreshFlag_.
    CSignData copy(other);
    std::lock_guard<std::mutex> lock(mutex_);
    signTime_ = std::move(copy.signTime_);
    state_ = copy.state_;
    number_ = copy.number_;
    roomID_ = copy.roomID_;
    content_ = std::move(copy.content_);
    userNames_ = std::move(copy.userNames_);
    names_ = std::move(copy.names_);
    return *this;
}

void CSignData::setRefreshFlag(std::atomic<int> *flag)
{
    std::lock_guard<std::mutex> lock(mutex_);
    refreshFlag_ = flag;
}

// Expects mutex_ to be held by the caller, since it guards the pointer; locking here would
// deadlock, as std::mutex is not recursive.
void CSignData::raiseRefreshFlag()
{
    if (refreshFlag_)
        refreshFlag_->store(1);
}

void CSignData::AddContent(const std::string &content)
{
    std::lock_guard<std::mutex> lock(mutex_);
    content_ = content;
}

void CSignData::BeginSign()
{
    const std::string now = LocalTimeText::now(LocalTimeText::kDateTime);
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = 1;
    signTime_ = now;
}

void CSignData::FinishSign()
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = 0;
    raiseRefreshFlag();
}

void CSignData::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    names_.clear();
    content_.clear();
    state_ = -1;
    number_ = 0;
}

void CSignData::AddUser(std::string name, int isChairman)
{
    if (isChairman)
        name += kChairmanSuffix;
    std::lock_guard<std::mutex> lock(mutex_);
    // The comparison includes the suffix, so one name added both as chairman and as plain
    // participant gives two entries. A duplicate leaves number_ and the refresh flag untouched.
    if (std::find(names_.begin(), names_.end(), name) != names_.end())
        return;
    names_.push_back(std::move(name));
    number_ = static_cast<int>(names_.size());
    raiseRefreshFlag();
}

void CSignData::setRoomID(int roomID)
{
    std::lock_guard<std::mutex> lock(mutex_);
    roomID_ = roomID;
}

std::string CSignData::signTime() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return signTime_;
}

int CSignData::state() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

int CSignData::number() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return number_;
}

int CSignData::roomID() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return roomID_;
}

std::string CSignData::content() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return content_;
}

std::string CSignData::userNames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return userNames_;
}

std::vector<std::string> CSignData::names() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return names_;
}

void CSignDataMessage::Init()
{
    AddElem("SignData");
}

void CSignDataMessage::AddSignInfo(const std::string &roomID, const std::string &signTime, const std::string &number,
                                   const std::string &content, const std::string &userNames)
{
    XmlRecord::add(*this, "SignMessage",
                   {{"roomID", roomID},
                    {"signTime", signTime},
                    {"number", number},
                    {"content", content},
                    {"userNames", userNames}});
}

void CSignDataMessage::FininshAdd()
{
    OutOfElem();
}

void CSignDataMessage::GetSignInfo(const std::string &doc, std::vector<CSignData> &records)
{
    XmlRecord::forEach(doc, "SignMessage", [&](const XmlDocument &node) {
        // The record is local to this call, so its fields are written without locking. state_
        // stays -1 and names_ stays empty.
        CSignData record;
        record.roomID_ = XmlRecord::decimal(node.GetAttrib("roomID"), 0);
        record.signTime_ = node.GetAttrib("signTime");
        record.number_ = XmlRecord::decimal(node.GetAttrib("number"), 0);
        record.content_ = node.GetAttrib("content");
        record.userNames_ = node.GetAttrib("userNames");
        records.push_back(std::move(record));
    });
}

std::string CSignDataMessage::UploadDocument(const CSignData &record)
{
    // One copy takes all fields under a single lock; separate getters could mix values from before
    // and after a concurrent AddUser.
    const CSignData copy(record);
    // Names A and B become "A,B," and, with the last comma dropped, "A,B" with number 2; an empty
    // list gives empty text and number 0.
    std::string joined;
    for (const std::string &name : copy.names_) {
        joined += name;
        joined += ',';
    }
    if (!joined.empty())
        joined.pop_back();
    CSignDataMessage message;
    message.Init();
    message.AddSignInfo(std::to_string(copy.roomID_), copy.signTime_, std::to_string(copy.names_.size()),
                        copy.content_, joined);
    message.FininshAdd();
    return message.GetDoc();
}
