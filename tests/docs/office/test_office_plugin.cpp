// The office suite's bridge loaded from the program's folder: found in
// "lib/" or beside the program, answering the three factories; a folder
// without one, or a bridge that lacks a factory, leaves the absent suite.
#include "officebackend.h"
#include "officeplugin.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Answers {
    HRESULT wps;
    HRESULT wpp;
    HRESULT et;
};

Answers factoriesAnswer()
{
    IKRpcClient *client = nullptr;
    Answers answers{};
    answers.wps = createWpsRpcInstance(&client);
    answers.wpp = createWppRpcInstance(&client);
    answers.et = createEtRpcInstance(&client);
    return answers;
}

class OfficePlugin : public ::testing::Test
{
protected:
    void TearDown() override { setOfficeBackend(OfficeBackend::absent()); }
};

} // namespace

TEST_F(OfficePlugin, ABridgeInTheProgramsLibFolderAnswersTheFactories)
{
    ASSERT_TRUE(loadOfficePlugin(QStringLiteral(FAKE_BRIDGE_FOLDER)));
    const Answers answers = factoriesAnswer();
    EXPECT_EQ(answers.wps, static_cast<HRESULT>(0x80040101u));
    EXPECT_EQ(answers.wpp, static_cast<HRESULT>(0x80040102u));
    EXPECT_EQ(answers.et, static_cast<HRESULT>(0x80040103u));
}

TEST_F(OfficePlugin, WithoutAWholeBridgeTheSuiteStaysAbsent)
{
    QTemporaryDir empty;
    const QString folders[] = {empty.path(), QStringLiteral(PARTIAL_BRIDGE_FOLDER)};
    for (const QString &folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_FALSE(loadOfficePlugin(folder));
        const Answers answers = factoriesAnswer();
        EXPECT_EQ(answers.wps, E_FAIL);
        EXPECT_EQ(answers.wpp, E_FAIL);
        EXPECT_EQ(answers.et, E_FAIL);
    }
}
