#pragma once

// The meeting dialogs the dispatcher posts its answers to, each with the
// records it carries. A dialog registers itself in its constructor
// (`set(this)`) and clears itself in its destructor (`clear(this)`); while
// none is registered an answer for it is dropped, so a deleted dialog never
// receives one. The newest dialog of a kind is the one answered. Safe from
// any thread.

#include "eventtarget.h"

struct DialogReceivers {
    EventTarget passwordDialog;      // own login password: 1125 changed, 1126 refused
    EventTarget confSettingDialog;   // 1127 conference content
    EventTarget fileShareDialog;     // file store: 1123 list complete, 1124 progress
    EventTarget fileUserDialog;      // file recipients: 1136
    EventTarget enterPWDialog;       // management password: 1142 refused, 1143 accepted
    EventTarget adminUserPage;       // 1139
    EventTarget adminDeptPage;       // 1138
    EventTarget adminRoomPage;       // 1140
    EventTarget adminRoomAccessPage; // 1141
    EventTarget adminPasswordPage;   // super-manager password: 1125, 1126
    EventTarget signHistoryDialog;   // 1137
    EventTarget noteDialog;          // 1145
    EventTarget voteListDialog;      // 1146
    EventTarget votingDialog;        // 1147 to 1150
    EventTarget voteResultDialog;    // 1151
};
