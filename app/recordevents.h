#pragma once

// The payloads of the events that carry server records: the meeting
// records' lists (administration, sign-in, votes) and the chairman's
// interface state. Apart from customevents.h so that a change to one of
// these records rebuilds only the posters and receivers of its event.

#include "CConferenceManager.h"
#include "sign.h"
#include "voteInfo.h"
#include "wire.h"

#include <QMetaType>

#include <vector>

namespace ZEvent {
using SignHistory = std::vector<CSignData>;
using Votes = std::vector<CVoteMSG>;
using VoteResults = std::vector<CVoteMSGResult>;
using Departments = std::vector<CDeptManager>;
using AdminUsers = std::vector<CUserManager>;
using AdminRooms = std::vector<CConferenceManager>;
using RoomAccess = std::vector<UserEnterRoomSettting>;
} // namespace ZEvent

Q_DECLARE_METATYPE(ZEvent::SignHistory)
Q_DECLARE_METATYPE(ZEvent::Votes)
Q_DECLARE_METATYPE(ZEvent::VoteResults)
Q_DECLARE_METATYPE(ZEvent::Departments)
Q_DECLARE_METATYPE(ZEvent::AdminUsers)
Q_DECLARE_METATYPE(ZEvent::AdminRooms)
Q_DECLARE_METATYPE(ZEvent::RoomAccess)
Q_DECLARE_METATYPE(CInterfaceState)
