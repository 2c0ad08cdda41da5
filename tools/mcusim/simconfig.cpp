#include "simconfig.h"

#include "gbktext.h"

#include <QFile>
#include <QRegularExpression>

namespace {
const QStringList kVerbs = {QStringLiteral("drop"), QStringLiteral("skip"), QStringLiteral("delay"),
                            QStringLiteral("send"), QStringLiteral("raw"), QStringLiteral("keepalive"),
                            QStringLiteral("chat"), QStringLiteral("bad-marker"), QStringLiteral("oversize"),
                            QStringLiteral("undersize"), QStringLiteral("truncated"), QStringLiteral("cut"),
                            QStringLiteral("join"), QStringLiteral("leave")};

bool toInt(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}
} // namespace

SimConfig SimConfig::demo()
{
    SimConfig config;
    const auto gbk = [](const char *utf8) { return GbkText::fromUnicode(QString::fromUtf8(utf8)); };
    config.users = {{gbk("user1"), gbk("1111")},
                    {gbk("user2"), gbk("2222")},
                    {gbk("user3"), gbk("3333")},
                    {gbk("张三"), gbk("123456")}};
    config.rooms = {{1, gbk("第一会议室"), {}}, {2, gbk("第二会议室"), {}}, {3, gbk("保密会议室"), gbk("8888")}};
    config.roomContent.departments = {{"1", gbk("技术部")}, {"2", gbk("市场部")}, {"3", gbk("行政部")}};
    config.roomContent.rooms[1] = {gbk("本周例会：项目进度与下周计划"), "1", "0"};
    return config;
}

bool parseAction(const QString &line, SimAction *action, QString *error)
{
    const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty() || !kVerbs.contains(words.first())) {
        *error = QStringLiteral("unknown action: ") + line;
        return false;
    }
    action->verb = words.first();
    action->arguments = words.mid(1);
    return true;
}

bool SimConfig::parse(const QString &text, QString *error)
{
    int lineNumber = 0;
    for (QString line : text.split(QLatin1Char('\n'))) {
        ++lineNumber;
        const int comment = line.indexOf(QLatin1Char('#'));
        if (comment >= 0)
            line.truncate(comment);
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString &key = words.first();
        const auto fail = [&](const QString &why) {
            *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
            return false;
        };
        int number = 0;
        if (key == QLatin1String("user")) {
            if (words.size() != 3)
                return fail(QStringLiteral("user NAME PASSWORD"));
            users.push_back({GbkText::fromUnicode(words[1]), GbkText::fromUnicode(words[2])});
        } else if (key == QLatin1String("room")) {
            if (words.size() < 3 || words.size() > 4 || !toInt(words[1], &number))
                return fail(QStringLiteral("room ID NAME [PASSWORD]"));
            rooms.push_back({number, GbkText::fromUnicode(words[2]),
                             words.size() == 4 ? GbkText::fromUnicode(words[3]) : QByteArray()});
        } else if (key == QLatin1String("limit") && words.size() == 2 && toInt(words[1], &number)) {
            limit = number;
        } else if (key == QLatin1String("assign") && words.size() == 2 && toInt(words[1], &number)) {
            assignRoom = number;
        } else if (key == QLatin1String("keepalive") && words.size() == 2 && toInt(words[1], &number)) {
            keepAliveMs = number;
        } else if (key == QLatin1String("answer-delay") && words.size() == 2 && toInt(words[1], &number)) {
            answerDelayMs = number;
        } else if (key == QLatin1String("mode") && words.size() == 4) {
            if (!toInt(words[1], &chairmanControl) || !toInt(words[2], &recordingPermission)
                || !toInt(words[3], &chatSound))
                return fail(QStringLiteral("mode CHAIRMAN RECORDING SOUND"));
        } else if (key == QLatin1String("online") && words.size() >= 2 && words.size() <= 4) {
            SimParticipant participant;
            participant.name = GbkText::fromUnicode(words[1]);
            if ((words.size() >= 3 && !toInt(words[2], &participant.roomId))
                || (words.size() == 4 && words[3] != QLatin1String("chairman")))
                return fail(QStringLiteral("online NAME [ROOMID] [chairman]"));
            participant.chairman = words.size() == 4;
            online.push_back(participant);
        } else if ((key == QLatin1String("on") || key == QLatin1String("after")) && words.size() >= 3) {
            SimTrigger trigger;
            const bool before = key == QLatin1String("on");
            int actionStart = 3;
            if (words[1] == QLatin1String("login")) {
                trigger.when = SimTrigger::AfterLogin;
                actionStart = 2;
            } else if (words[1] == QLatin1String("frame") && toInt(words[2], &trigger.value)) {
                trigger.when = before ? SimTrigger::BeforeFrame : SimTrigger::AfterFrame;
            } else if (words[1] == QLatin1String("type") && toInt(words[2], &trigger.value)) {
                trigger.when = before ? SimTrigger::BeforeType : SimTrigger::AfterType;
            } else {
                return fail(QStringLiteral("on|after frame N|type T|login ACTION"));
            }
            QString why;
            if (!parseAction(words.mid(actionStart).join(QLatin1Char(' ')), &trigger.action, &why))
                return fail(why);
            triggers.push_back(trigger);
        } else if (bool failed = false; roomContent.parse(words, error, &failed)) {
            if (failed)
                return fail(*error);
        } else {
            return fail(QStringLiteral("unknown statement: ") + line.trimmed());
        }
    }
    return true;
}

bool SimConfig::parseFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return parse(QString::fromUtf8(file.readAll()), error);
}
