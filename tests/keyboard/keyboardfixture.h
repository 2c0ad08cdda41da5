#pragma once

#include "apppaths.h"
#include "frminput2019.h"
#include "frminputnumber.h"
#include "pinyinengine.h"
#include "waitfor.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

// A pinyin engine that answers from a fixed list, whatever the pinyin.
class FakeEngine : public PinYinEngine
{
public:
    QStringList candidates;
    QStringList asked;

    int select(const QString &pinyin) override
    {
        asked.append(pinyin);
        return candidates.size();
    }
    QString getChinese(int index) override { return candidates.value(index); }
};

inline void writeTextFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

inline QByteArray readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// The process's one keyboard panel with its folders in temporary places, and
// a form with text fields for it to follow. Each test gets a fresh panel:
// the test's panel is deleted after it, with what it learnt and its folders.
class KeyboardTest : public ::testing::Test
{
protected:
    QTemporaryDir programFolder;
    QTemporaryDir userFolder;
    frmInput2019 *panel = nullptr;
    std::unique_ptr<QWidget> form;
    QVBoxLayout *formLayout = nullptr;
    FakeEngine engine;

    void SetUp() override
    {
        ASSERT_TRUE(programFolder.isValid());
        ASSERT_TRUE(userFolder.isValid());
        AppPaths::setApplicationFolder(programFolder.path());
        // The program's folder holds the dictionary, as the build lays it.
        ASSERT_TRUE(QFile::link(PinYinGoogle::packageDictionary(), programFile("dict_pinyin.dat")));
        form = std::make_unique<QWidget>();
        form->setGeometry(100, 100, 400, 300);
        formLayout = new QVBoxLayout(form.get());
    }

    void TearDown() override
    {
        form.reset();
        delete panel;
        panel = nullptr;
        AppPaths::setApplicationFolder(QString());
    }

    // Candidates come from `engine` after the phrase lists.
    void useFakeEngine() { panel->setEngine(&engine); }

    // Creates the panel the way start-up does; phrase files written before
    // this are read.
    void startPanel()
    {
        panel = frmInput2019::Instance();
        panel->setUserPath(userFolder.path() + QStringLiteral("/keyboard"));
        panel->initData();
    }

    // The panel as the program starts it (hidden, its font, 450x210 with
    // 26-pixel icons and a 60-pixel top row).
    void startPanelAtProgramSizes()
    {
        startPanel();
        panel->hide();
        panel->setFontInfo(QStringLiteral("MicroSoft Yahei"), 18, 16);
        panel->setFixedSize2(450, 210);
        panel->setIconSize(26, 26);
        panel->setTopHeight(60);
    }

    QString programFile(const char *name) const { return programFolder.path() + QLatin1Char('/') + QLatin1String(name); }
    QString userFile(const char *name) const
    {
        return userFolder.path() + QStringLiteral("/keyboard/") + QLatin1String(name);
    }

    template <typename T> T *addField()
    {
        auto *field = new T(form.get());
        formLayout->addWidget(field);
        field->show();
        return field;
    }

    void showForm()
    {
        form->show();
        // Offscreen, the widgets' own activation; on X (no window manager
        // under Xvfb) the form asks the server for the keyboard focus too.
        QApplication::setActiveWindow(form.get());
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void focus(QWidget *field)
    {
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitFor([field] { return QApplication::focusWidget() == field; }));
    }

    // The form shown with one text field that has the focus.
    QLineEdit *focusedLineEdit()
    {
        auto *field = addField<QLineEdit>();
        showForm();
        focus(field);
        return field;
    }

    bool panelShown() const { return panel->isVisible(); }

    // Keys by page, because the numeric pad repeats some of the panel's names.
    QPushButton *key(const char *name) const
    {
        for (const char *page : {"widgetLetter", "widgetChar"}) {
            if (auto *found = panel->findChild<QWidget *>(QLatin1String(page))->findChild<QPushButton *>(QLatin1String(name)))
                return found;
        }
        return nullptr;
    }
    QPushButton *padKey(const char *name) const
    {
        return panel->findChild<frmInputNumber *>()->findChild<QPushButton *>(QLatin1String(name));
    }
    QLabel *label(const char *name) const { return panel->findChild<QLabel *>(QLatin1String(name)); }

    void click(const char *name)
    {
        QPushButton *button = key(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void type(const char *letters)
    {
        for (const char *letter = letters; *letter; ++letter) {
            const char name[] = {'b', 't', 'n', *letter, 0};
            click(name);
        }
    }

    // A tap on the type label, as a finger gives it.
    void tapTypeLabel() { QTest::mousePress(label("labType"), Qt::LeftButton); QTest::mouseRelease(label("labType"), Qt::LeftButton); }

    QStringList labelTexts(const char *property) const
    {
        QStringList texts;
        const QList<QLabel *> labels = panel->findChildren<QLabel *>();
        for (QLabel *lab : labels) {
            if (lab->property(property).toBool() && !lab->text().isEmpty())
                texts.append(lab->text());
        }
        return texts;
    }

    QLabel *candidateLabel(const QString &text) const
    {
        const QList<QLabel *> labels = panel->findChildren<QLabel *>();
        for (QLabel *lab : labels) {
            if (lab->property("labCn").toBool() && lab->text() == text)
                return lab;
        }
        return nullptr;
    }

    void tapCandidate(const QString &text)
    {
        QLabel *candidate = candidateLabel(text);
        ASSERT_NE(candidate, nullptr) << text.toStdString();
        QTest::mousePress(candidate, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QTest::mouseRelease(candidate, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    }
};
