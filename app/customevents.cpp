/*
 * Registers the event payload types with Qt's meta-type system; the ZembricaEvent constructor
 * reaches it through a function-local static, so events built on several threads still run it
 * once.
 */
#include "customevents.h"

#include "filestorelist.h"
#include "recordevents.h"
#include "wire.h"

void ZEvent::registerPayloadTypes()
{
    // Registration needs the complete type, so payloads defined beside their records need those
    // headers included; registering a type again just returns its existing id.
    qRegisterMetaType<ZEvent::Person>();
    qRegisterMetaType<ZEvent::WindowOrder>();
    qRegisterMetaType<ZEvent::NoticeLine>();
    qRegisterMetaType<ZEvent::DocumentPage>();
    qRegisterMetaType<ZEvent::ConfContentFields>();
    qRegisterMetaType<ZEvent::FileList>();
    qRegisterMetaType<ZEvent::ProgressText>();
    qRegisterMetaType<ZEvent::NoteText>();
    qRegisterMetaType<ZEvent::SignHistory>();
    qRegisterMetaType<ZEvent::Votes>();
    qRegisterMetaType<ZEvent::VoteResults>();
    qRegisterMetaType<ZEvent::Departments>();
    qRegisterMetaType<ZEvent::AdminUsers>();
    qRegisterMetaType<ZEvent::AdminRooms>();
    qRegisterMetaType<ZEvent::RoomAccess>();
    qRegisterMetaType<CInterfaceState>();
}
