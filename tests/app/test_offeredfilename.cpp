// Names of offered files, made safe to propose in a save dialog.
#include "offeredfilename.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A null QString as proposed means that nothing usable is left of the name. QString compares null
// and empty as equal, so the rows pass whichever of the two baseName returns. The name field
// becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct NameCase {
    const char *name;
    QString offered;
    QString proposed;
};

class OfferedNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(OfferedNames, ProposeOnlyASafeBaseName)
{
    EXPECT_EQ(OfferedFileName::baseName(GetParam().offered), GetParam().proposed);
}

// In "dir/ . .profile" the part after the slash is " . .profile", whose leading blanks and dots go
// in whatever mix they come, leaving "profile". Of the escape sequence only the control characters
// themselves go, so "[31m" stays.
INSTANTIATE_TEST_SUITE_P(
    Names, OfferedNames,
    ::testing::Values(NameCase{"plain_name_kept", QStringLiteral("会议纪要.docx"), QStringLiteral("会议纪要.docx")},
                      NameCase{"parent_folders_and_hidden", QStringLiteral("../../.bashrc"), QStringLiteral("bashrc")},
                      NameCase{"absolute_path", QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
                      NameCase{"hidden_file", QStringLiteral(".hidden"), QStringLiteral("hidden")},
                      NameCase{"backslash_path", QStringLiteral("C:\\Windows\\evil.exe"), QStringLiteral("evil.exe")},
                      NameCase{"newline_and_tab", QStringLiteral("a\nb\t.txt"), QStringLiteral("ab.txt")},
                      NameCase{"escape_and_delete", QStringLiteral("x\x1b[31m\x7fy.pdf"), QStringLiteral("x[31my.pdf")},
                      NameCase{"dots_only", QStringLiteral(".."), QString()},
                      NameCase{"trailing_separator", QStringLiteral("folder/"), QString()},
                      NameCase{"blank_then_dot", QStringLiteral("dir/ . .profile"), QStringLiteral("profile")},
                      NameCase{"inner_dots_kept", QStringLiteral("report..final.pdf"), QStringLiteral("report..final.pdf")}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

} // namespace
