#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: for every incoming message type one file
holding a state byte and a valid frame (some hold a short sequence), into
tests/fuzz/corpus. Run it again after a record layout changes."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")


def frame(kind, payload=b""):
    return struct.pack("<iiB", 0xFFF9, 9 + len(payload), kind) + payload


def name(text, width=30):
    raw = text.encode("gbk")[:width]
    return raw + b"\0" * (width - len(raw))


def control(b0=0, b1=0, b2=0, b3=0, first="", second=""):
    return bytes([b0, b1, b2, b3]) + struct.pack("<i", 7) + name(first) + bytes(5) + name(second) + bytes(3)


def selection(kind, who, on, window=255):
    return struct.pack("<i", kind) + name(who) + bytes([on, window])


def short_request(answer, who):
    return bytes([7, 1, 1, answer]) + bytes(4) + name(who) + bytes(2)


def file_share(fname, size, status, data=b""):
    return name(fname, 100) + name("room", 100) + name("t1", 100) + name("t2", 100) + struct.pack("<ii", size, status) + data


def file_notice(fname):
    return b"\xff" + name(fname, 100) + bytes(379)


def video(sender, seq, key, packet, kind=1):
    return bytes([3, kind, 1, key]) + struct.pack("<i", seq) + name(sender) + bytes([2, 0]) + packet


def player(uid, who, flag):
    return struct.pack("<i", uid) + name(who) + bytes([flag, 0])


def room(rid, count, rname, end):
    return struct.pack("<ii", rid, count) + name(rname) + name("0") + name("") + bytes([end, 0])


h264 = bytes([0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80, 0, 0, 0, 1, 0x65, 0x88, 0x84])
xml = {
    56: '<ConferenceManager><DeptManagerMessage deptID="1" deptName="d" deptManager="m" deptPhone="1"/></ConferenceManager>',
    57: '<ConfContent><ConfContentNode roomName="r" content="c" isPW="0" roomPW="" type="1" limitVideo="4" '
        'limitFile="1" beginTime="" endTime="" attendNum="5" roomDeptID="1" roomDeptShow="d"/></ConfContent>',
    70: '<ConferenceManager><UserManagerMessage userID="1" userName="u" password="p" isChairMan="0" deptID="1" phone=""/>'
        '</ConferenceManager>',
    74: '<SignData><SignMessage roomID="7" signTime="2026-01-01 10:00:00" number="2" content="c" userNames="a b"/></SignData>',
    83: '<ConferenceManager><ConfManagerMessage roomID="9" roomName="r" count="3"/></ConferenceManager>',
    88: '<ConferenceManager><UserEnterRoomMessage roomID="9" userName="u" type="0"/></ConferenceManager>',
    90: '<Note><NoteNode roomID="7" userName="me" content="memo"/></Note>',
    92: '<Vote><VoteMessage id="1" status="0" spanTime="8" roomID="7" MSG="q" isMulti="1" isSinged="0">'
        '<voteNode id="1" voteID="1" name="a" value="0"/></VoteMessage></Vote>',
    101: '<Vote><VoteMessage id="1" MSG="q"><voteNode id="1" name="a"><userNode username="u"/></voteNode></VoteMessage></Vote>',
    102: '<Vote><VoteMessage id="4" status="1"><voteNode id="1" name="a"/></VoteMessage></Vote>',
}

seeds = {
    "12_video": frame(12, video("alice", 1, 1, h264)),
    "13_audio": frame(13, bytes([3, 4, 0, 0]) + struct.pack("<ii", 9, 0) + bytes([0x78, 0x01, 0x02, 0x03])),
    "17_rooms": frame(17, room(1, 3, "大厅", 0)) + frame(17, room(0, 5, "", 1)),
    "19_users": frame(19, player(2, "001alice", 0)) + frame(19, player(3, "bob", 0)) + frame(19, player(0, "", 1)),
    "24_presence": frame(24, player(4, "carol", 1)) + frame(24, player(4, "carol", 0)),
    "25_chat": frame(25, name("全部") + name("bob") + struct.pack("<ii", 7, 5) + b"hello"),
    "29_selections": b"".join(frame(29, selection(k, "alice", on, 3)) for k in (0, 1, 3, 4, 5, 6) for on in (1, 0)),
    "30_newcomer": frame(30, selection(1, "bob", 1, 4)),
    "31_picture": frame(31, bytes(76) + b"\x89PNG\r\n") + frame(31, b"\x01" + bytes(75) + b"\x1a\n"),
    "32_screen": frame(32, video("bob", 1, 1, h264, 0x49)),
    "38_document": frame(38, video("bob", 1, 1, h264, 0x49)),
    "40_close_window": frame(29, selection(1, "alice", 1, 3)) + frame(40, selection(1, "alice", 0, 3)),
    "41_interface": frame(41, name("") + bytes(2) + struct.pack("<iiB3xi", 7, 4, 0, 1)),
    "42_room_mode": frame(42, struct.pack("<iiii", 0, 1, 1, 1)),
    "44_speak_request": frame(44, short_request(0, "alice")),
    "45_speak_answer": frame(45, short_request(1, "me")) + frame(45, short_request(0, "me")),
    "46_caption": frame(46, control(0, 3, 0, 1, "")),
    "47_assigned": frame(47, struct.pack("<ii", 3, 9) + name("room", 68)),
    "50_file_list": frame(50, file_share("", 0, 0)) + frame(50, file_share("a.doc", 12345, 1)) + frame(50, file_share("", 0, 2)),
    "52_download": frame(52, file_share("a.doc", 8, 1, b"abcd")) + frame(52, file_share("a.doc", 8, 1, b"efgh")),
    "52_download_failed": frame(52, file_share("a.doc", 8, 2)),
    "54_abort": frame(52, file_share("a.doc", 8, 1, b"ab")) + frame(54, file_share("a.doc", 0, 0)),
    "55_password": frame(55, struct.pack("<ii", 0, 1)) + frame(55, struct.pack("<ii", 0, 0)),
    "60_rotation": frame(60, control(1, 0, 0, 0, "alice")) + frame(60, control(0, 0, 0, 0, "alice")),
    "61_announce": b"".join(frame(61, control(0, k, 0, has, "", "bob")) for k in range(4) for has in (0, 1)),
    "62_close_all": frame(62, control(0, 0, 0, 0, "boss")),
    "63_movie_request": frame(63, short_request(0, "boss")),
    "64_movie_answer": frame(64, short_request(1, "alice")),
    "65_movie_settings": frame(65, short_request(0, "boss") + struct.pack("<iii", 86018, 128000, 44100) + bytes(244)),
    "66_movie_video": frame(66, bytes(40) + h264),
    "67_movie_audio": frame(67, bytes(40) + b"\x01\x02"),
    "69_file_notice": frame(69, file_notice("report.pdf")),
    "71_file_offer": frame(71, file_notice("report.pdf")),
    "72_keepalive": frame(72, b"\0"),
    "87_super_password": frame(87, struct.pack("<ii", 0, 1)),
    "89_management": frame(89, b"1") + frame(89, b"0"),
    "97_98_100_votes": frame(97) + frame(98) + frame(100),
    "gates": b"".join(frame(t) for t in (20, 21, 22, 23, 27, 28, 33, 34, 35, 36, 37)),
}
for kind, text in xml.items():
    seeds["%d_xml" % kind] = frame(kind, text.encode("gbk"))

os.makedirs(OUT, exist_ok=True)
for label, stream in seeds.items():
    for state in (0, 1):
        with open(os.path.join(OUT, "%s_%d" % (label, state)), "wb") as f:
            f.write(bytes([state]) + stream)
