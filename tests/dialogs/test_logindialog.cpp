// The login dialog without a server: field checks, history, remembered password.
#include "apppaths.h"
#include "config.h"
#include "freeport.h"
#include "logindialog.h"
#include "modalwatcher.h"
#include "rememberedpassword.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// A test calls makeDialog() first, because child() and fill() work on the current dialog, and then
// usually fill() and clickLoginAndTakeMessage(). Outcomes are read from the message box, the
// widgets and the settings files in the temporary folder.
class LoginDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        AppPaths::setApplicationFolder(folder.path());
        // With the keyring off, a remembered password goes into Config.ini, where the tests can
        // look at it. KeyringLogin switches it on again.
        RememberedPassword::setKeyringEnabled(false);
        Zembrica::setSingleInstancePort(0);
        // Nobody listens there: a login attempt fails with 1106.
        LoginDialog::setServerPort(QString::number(freeTcpPort()));
    }

    void TearDown() override
    {
        delete dialog; // safe also after it scheduled its own deletion? it did not in these tests
    }

    // Replaces the pointer without deleting an earlier dialog, so a test that wants a second one
    // deletes the first itself.
    LoginDialog *makeDialog()
    {
        dialog = new LoginDialog(*zembrica);
        return dialog;
    }

    template <typename T>
    T *child(const char *name)
    {
        return dialog->findChild<T *>(QString::fromLatin1(name));
    }

    void fill(const QString &address, const QString &name, const QString &password)
    {
        child<QComboBox>("ipcomboBox")->setCurrentText(address);
        child<QLineEdit>("username_edit")->setText(name);
        child<QLineEdit>("pw_edit")->setText(password);
    }

    // Returns the text of the first box after the click, or an empty string if none appears within
    // 20 seconds. The time allows for clicks that pass the field checks and really try to connect.
    QString clickLoginAndTakeMessage()
    {
        // Made before the click, since the field checks can open their box while click() is still
        // running.
        ModalWatcher watcher;
        child<QPushButton>("login")->click();
        waitFor([&] { return !watcher.texts().isEmpty(); }, std::chrono::milliseconds(20000));
        return watcher.texts().value(0);
    }

    QTemporaryDir folder;
    LoginDialog *dialog = nullptr;
};

struct FieldCheck {
    const char *label;
    QString name;
    QString password;
    QString expectedMessage;
};

// Joins the dialog fixture with the table of cases, so each case gets a new dialog and a new
// folder.
class LoginFieldChecks : public LoginDialogTest, public ::testing::WithParamInterface<FieldCheck> {};

// Doubles as the sign that name and password were accepted: the address is checked after them and
// is left empty in these cases.
const QString kAddressEmpty = QStringLiteral("MCU服务器的ip地址不能为空    ");

TEST_P(LoginFieldChecks, RefusesInOrderAndEnablesLoginAgain)
{
    makeDialog();
    // The empty address stops every case at the latest there, so no connection is tried.
    fill(QString(), GetParam().name, GetParam().password);
    EXPECT_EQ(clickLoginAndTakeMessage(), GetParam().expectedMessage);
    EXPECT_TRUE(child<QPushButton>("login")->isEnabled());
}

// The limit is 30 bytes and 29 still pass. Nine Chinese characters make 27 bytes and pass, ten
// make 30 and are refused; eight with five letters make 29, with six letters 30. An empty password
// is accepted. The last cases fix the order: password length, then empty name, then address.
INSTANTIATE_TEST_SUITE_P(
    Lengths, LoginFieldChecks,
    ::testing::Values(
        FieldCheck{"name_29_ascii_passes", QString(29, QLatin1Char('a')), QStringLiteral("pw"), kAddressEmpty},
        FieldCheck{"name_30_ascii_refused", QString(30, QLatin1Char('a')), QStringLiteral("pw"),
                   QStringLiteral("用户名不能超过30个字符    ")},
        // Counted in UTF-8: a Chinese character takes three bytes.
        FieldCheck{"name_9_cjk_passes", QString(9, QChar(0x5F20)), QString(), kAddressEmpty},
        FieldCheck{"name_10_cjk_refused", QString(10, QChar(0x5F20)), QString(),
                   QStringLiteral("用户名不能超过30个字符    ")},
        FieldCheck{"name_8_cjk_and_5_ascii_pass", QString(8, QChar(0x5F20)) + QStringLiteral("abcde"), QString(),
                   kAddressEmpty},
        FieldCheck{"name_8_cjk_and_6_ascii_refused", QString(8, QChar(0x5F20)) + QStringLiteral("abcdef"), QString(),
                   QStringLiteral("用户名不能超过30个字符    ")},
        FieldCheck{"password_29_passes", QStringLiteral("u"), QString(29, QLatin1Char('p')), kAddressEmpty},
        FieldCheck{"password_30_refused", QStringLiteral("u"), QString(30, QLatin1Char('p')),
                   QStringLiteral("密码不能超过30个字符    ")},
        FieldCheck{"password_9_cjk_passes", QStringLiteral("u"), QString(9, QChar(0x5BC6)), kAddressEmpty},
        FieldCheck{"password_10_cjk_refused", QStringLiteral("u"), QString(10, QChar(0x5BC6)),
                   QStringLiteral("密码不能超过30个字符    ")},
        FieldCheck{"long_password_before_empty_name", QString(), QString(30, QLatin1Char('p')),
                   QStringLiteral("密码不能超过30个字符    ")},
        FieldCheck{"empty_name", QString(), QStringLiteral("pw"), QStringLiteral("用户名不能为空    ")},
        FieldCheck{"empty_address", QStringLiteral("u"), QStringLiteral("pw"), kAddressEmpty}),
    [](const ::testing::TestParamInfo<FieldCheck> &info) { return std::string(info.param.label); });

// An event as the session would post it, with the box it must bring up. The type shares its name
// with one in another test file; both are in unnamed namespaces and do not meet.
struct Refusal {
    const char *label;
    int event;
    QString message;
};

class LoginRefusals : public LoginDialogTest, public ::testing::WithParamInterface<Refusal> {};

// The event is posted straight to the dialog, so each refusal is tested without a connection. The
// dialog must exist by then to receive it.
TEST_P(LoginRefusals, ShowTheBoxAndEnableLoginAgain)
{
    makeDialog();
    // Puts the button into the state it has during a login. Without this the check at the end
    // would pass even if the event enabled nothing.
    child<QPushButton>("login")->setEnabled(false);
    ModalWatcher watcher;
    ASSERT_TRUE(zembrica->postToLoginDialog(GetParam().event));
    ASSERT_TRUE(waitFor([&] { return !watcher.texts().isEmpty(); }));
    EXPECT_EQ(watcher.texts().value(0), GetParam().message);
    EXPECT_EQ(watcher.titles().value(0), QStringLiteral("提示"));
    EXPECT_TRUE(child<QPushButton>("login")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Events, LoginRefusals,
    ::testing::Values(Refusal{"name_in_use", ZEvent::NameInUse, QStringLiteral("用户名重复    ")},
                      Refusal{"wrong_password", ZEvent::WrongPassword, QStringLiteral("密码错误    ")},
                      Refusal{"timed_out", ZEvent::ConnectTimedOut, QStringLiteral("连接超时    ")},
                      Refusal{"too_many", ZEvent::TooManyConnections, QStringLiteral("超过最大连接数    ")}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.label); });

// The folder is new and holds no settings, so the version in the title is the built-in default.
// The session must carry the same title as the dialog.
TEST_F(LoginDialogTest, TitleCarriesTheVersionAndDefaultsTo210)
{
    makeDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Zembrica多媒体视频会议系统V2.10"));
    EXPECT_EQ(zembrica->titleText(), dialog->windowTitle());
}

TEST_F(LoginDialogTest, AddressMovesToTheFrontWithoutDuplicatesOrEmptyEntries)
{
    {
        // The block ends before the dialog is made: QSettings writes its changes out at the latest
        // when it is destroyed, and the dialog must find them.
        QSettings store(folder.filePath(QStringLiteral("ip.ini")), QSettings::IniFormat);
        store.setValue(QStringLiteral("client/ip"), QStringLiteral("10.0.0.1||127.0.0.1|10.0.0.2"));
    }
    makeDialog();
    EXPECT_EQ(child<QComboBox>("ipcomboBox")->currentText(), QStringLiteral("10.0.0.1"));
    fill(QStringLiteral("127.0.0.1"), QStringLiteral("user"), QStringLiteral("pw"));
    Zembrica::setSingleInstancePort(0);
    // A closed port: the attempt fails with 1106, which shows its box.
    EXPECT_EQ(clickLoginAndTakeMessage(), QStringLiteral("连接超时    "));
    // A new object reads what the dialog has written. The history, the name and the role are saved
    // even though the connection failed.
    QSettings store(folder.filePath(QStringLiteral("ip.ini")), QSettings::IniFormat);
    EXPECT_EQ(store.value(QStringLiteral("client/ip")).toString(), QStringLiteral("127.0.0.1|10.0.0.1|10.0.0.2"));
    Config config;
    EXPECT_EQ(config.Get(QStringLiteral("name")).toString(), QStringLiteral("user"));
    EXPECT_EQ(config.Get(QStringLiteral("permission")).toString(), QStringLiteral("观众"));
}

TEST_F(LoginDialogTest, RememberedPasswordIsStoredProtectedPrivateAndRestored)
{
    makeDialog();
    fill(QString(), QStringLiteral("user"), QStringLiteral("s3cret"));
    child<QCheckBox>("checkBox")->setChecked(true);
    // Stops at the empty address: nothing saved yet.
    clickLoginAndTakeMessage();
    // With an address the field checks pass, and the click now stores the password before the
    // connection fails.
    fill(QStringLiteral("127.0.0.1"), QStringLiteral("user"), QStringLiteral("s3cret"));
    clickLoginAndTakeMessage();

    QFile file(folder.filePath(QStringLiteral("Config.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    // The password must not appear as plain text, and below neither the group nor others may read
    // the file.
    EXPECT_FALSE(contents.contains("s3cret"));
    EXPECT_TRUE(contents.contains("checkbox=true"));
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // The new dialog can get the password and the tick only from the stored settings, as nothing
    // else survives the old one.
    delete dialog;
    makeDialog();
    EXPECT_EQ(child<QLineEdit>("pw_edit")->text(), QStringLiteral("s3cret"));
    EXPECT_TRUE(child<QCheckBox>("checkBox")->isChecked());

    // Unticking forgets it.
    child<QCheckBox>("checkBox")->setChecked(false);
    // The unticked box takes effect with a login, so the button is clicked before the dialog is
    // replaced.
    clickLoginAndTakeMessage();
    delete dialog;
    makeDialog();
    EXPECT_TRUE(child<QLineEdit>("pw_edit")->text().isEmpty());
    Config config;
    // The key itself must be gone, not merely hold an empty value.
    EXPECT_FALSE(config.Get(QStringLiteral("password")).isValid());
}

// A keyring kept in memory, in place of the desktop's.
class MemoryKeyring : public RememberedPassword::Keyring
{
public:
    // A missing key gives false and leaves *secret untouched.
    bool read(const QString &key, QString *secret) override
    {
        const auto found = entries.find(key);
        if (found == entries.end())
            return false;
        *secret = found->second;
        return true;
    }
    // Replaces an existing entry, so storing twice under one key still leaves one entry.
    bool write(const QString &key, const QString &secret) override
    {
        entries[key] = secret;
        return true;
    }
    void remove(const QString &key) override { entries.erase(key); }
    // Public so that tests can plant entries and compare the whole content.
    std::map<QString, QString> entries;
};

// Runs the dialog with an in-memory keyring and two application folders, which stand for two
// installed copies of the program. Switching the folder and making a new dialog amounts to
// starting the other copy.
class KeyringLogin : public LoginDialogTest
{
protected:
    void SetUp() override
    {
        // Comes first because the base switches the keyring off, which is reversed below.
        LoginDialogTest::SetUp();
        ASSERT_TRUE(secondCopy.isValid());
        RememberedPassword::setKeyringEnabled(true);
        // The keyring in use until now is kept and put back in TearDown(), since the setting is
        // shared by all tests of the process.
        previous_ = RememberedPassword::setKeyring(keyring);
    }
    void TearDown() override
    {
        // The base deletes the dialog first, while the in-memory keyring is still in place.
        LoginDialogTest::TearDown();
        RememberedPassword::setKeyring(previous_);
        RememberedPassword::setKeyringEnabled(false);
        AppPaths::setApplicationFolder(folder.path());
    }

    // Logs in from the copy in copyFolder as name, asking to remember the
    // password (the attempt then fails: nobody listens).
    void loginRemembering(const QString &copyFolder, const QString &name, const QString &password)
    {
        // The folder is set before the dialog is made, because the dialog restores its fields when
        // it is created.
        AppPaths::setApplicationFolder(copyFolder);
        delete dialog;
        makeDialog();
        fill(QStringLiteral("127.0.0.1"), name, password);
        child<QCheckBox>("checkBox")->setChecked(true);
        EXPECT_EQ(clickLoginAndTakeMessage(), QStringLiteral("连接超时    "));
    }
    // What the copy in copyFolder restores at its start.
    QString restoredPassword(const QString &copyFolder)
    {
        AppPaths::setApplicationFolder(copyFolder);
        delete dialog;
        makeDialog();
        // The new dialog stays the current one, so a test can go on with it, for instance to
        // untick the box.
        return child<QLineEdit>("pw_edit")->text();
    }

    QTemporaryDir secondCopy;
    std::shared_ptr<MemoryKeyring> keyring = std::make_shared<MemoryKeyring>();
    std::shared_ptr<RememberedPassword::Keyring> previous_;
};

// Both copies use the name alice, so two entries can arise only if the key depends on the copy as
// well as on the name.
TEST_F(KeyringLogin, EachCopyKeepsItsOwnPasswordForItsName)
{
    loginRemembering(folder.path(), QStringLiteral("alice"), QStringLiteral("first-copy"));
    loginRemembering(secondCopy.path(), QStringLiteral("alice"), QStringLiteral("second-copy"));
    EXPECT_EQ(keyring->entries.size(), 2u);
    EXPECT_EQ(restoredPassword(folder.path()), QStringLiteral("first-copy"));
    EXPECT_EQ(restoredPassword(secondCopy.path()), QStringLiteral("second-copy"));
    // Nothing of it in the settings while the keyring holds it.
    EXPECT_FALSE(Config(folder.filePath(QStringLiteral("Config.ini"))).Get(QStringLiteral("password")).isValid());

    // Another name in the first copy: the old name's entry goes.
    loginRemembering(folder.path(), QStringLiteral("bob"), QStringLiteral("bobs"));
    // Still two: bob's entry for the first copy and alice's for the second. Had alice's old entry
    // in the first copy stayed, there would be three.
    EXPECT_EQ(keyring->entries.size(), 2u);
    EXPECT_EQ(restoredPassword(folder.path()), QStringLiteral("bobs"));
    EXPECT_EQ(restoredPassword(secondCopy.path()), QStringLiteral("second-copy"));
}

TEST_F(KeyringLogin, AnEntryOfAnEarlierVersionIsTakenOverOnce)
{
    // An earlier version kept one entry for every copy under the bare key.
    keyring->entries[QStringLiteral("login-password")] = QStringLiteral("kept");
    {
        // Settings as left by a login that remembered alice's password. The block ends before the
        // dialog is made, so they are there when it restores its fields.
        Config config;
        config.Set(QStringLiteral("name"), QStringLiteral("alice"));
        config.Set(QStringLiteral("checkbox"), QStringLiteral("true"));
    }
    EXPECT_EQ(restoredPassword(folder.path()), QStringLiteral("kept"));
    Config config;
    const QString ownKey = RememberedPassword::keyringKey(config, RememberedPassword::kLogin, QStringLiteral("alice"));
    // The whole map is compared: the value must stand under this copy's own key, and the bare key
    // must be gone.
    EXPECT_EQ(keyring->entries, (std::map<QString, QString>{{ownKey, QStringLiteral("kept")}}));
    // The second start finds the entry under its own key, as the bare one no longer exists.
    EXPECT_EQ(restoredPassword(folder.path()), QStringLiteral("kept"));

    // Unticking forgets this copy's entry.
    child<QCheckBox>("checkBox")->setChecked(false);
    fill(QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("kept"));
    clickLoginAndTakeMessage();
    EXPECT_TRUE(keyring->entries.empty());
}

// Needs no dialog: it fixes how single characters are converted, on which reading back stored
// passwords depends.
TEST(PasswordScrambler, IsItsOwnInverseForAsciiAndSignsHighBytes)
{
    const QString text = QStringLiteral("cGFzc3dvcmQ=");
    const QChar key = QLatin1Char('Z');
    // XOR with the same key twice gives the text back. That holds here because text and key are
    // ASCII: the results stay below 128, so reading them as signed bytes changes nothing.
    const QString scrambled = RememberedPassword::toXOREncryptUncrypt(text, key);
    EXPECT_NE(scrambled, text);
    EXPECT_EQ(RememberedPassword::toXOREncryptUncrypt(scrambled, key), text);
    // 0xC8 ^ 0x00 stays 0xC8, read as a signed byte: a negative 16-bit unit.
    EXPECT_EQ(RememberedPassword::toXOREncryptUncrypt(QString(QChar(0xC8)), QChar(0)).at(0).unicode(), 0xFFC8);
    // Units above 255 count as 0.
    EXPECT_EQ(RememberedPassword::toXOREncryptUncrypt(QString(QChar(0x4F1A)), key).at(0).unicode(), 'Z');
    // Stored text that cannot be decoded gives an empty string instead of garbage in the password
    // field.
    EXPECT_EQ(RememberedPassword::restore(QStringLiteral("!!not base64!!"), key), QString());
}

} // namespace
