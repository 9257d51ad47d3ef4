// The escaping every tool's output goes through: terminal controls from a site are shown, not
// obeyed, and a JSON document that passes through stays the same JSON.

#include "control_escape.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <sstream>

namespace veltrane {
namespace {

TEST(ControlEscapeTest, ControlsAreShownEscapedAndEverythingElseKept) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"tab\tand\nnewline", "tab\tand\nnewline"},
        {"\x1b]0;owned\x07title", "\\x1b]0;owned\\x07title"}, // OSC: the window title
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},                 // clear the screen
        {"line\rover", "line\\x0dover"},                      // back to the line's start
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\u007f"},
        {"\xc2\x9b"
         "2J and \xc2\x9d"
         "0;t\xc2\x9c",
         "\\u009b2J and \\u009d0;t\\u009c"}, // C1
        {"\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
        {"\xc2\xa9 \xc2\xa0 \xc3\x9b", "\xc2\xa9 \xc2\xa0 \xc3\x9b"}, // ©, no-break space, Û
        {"第一章 \xe4\xb8\x80", "第一章 \xe4\xb8\x80"},
        {"\xc2\xc2\x9b", "\xc2\\u009b"},
        {"ends with a lead \xc2", "ends with a lead \xc2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeControls(c.in), c.out) << c.in;
        std::ostringstream target;
        {
            ControlEscapingStream stream(target);
            stream << c.in;
        }
        EXPECT_EQ(target.str(), c.out) << c.in;
    }
}

TEST(ControlEscapeTest, AC1CharacterSplitAcrossWritesAndAFlushIsStillEscaped) {
    std::ostringstream target;
    ControlEscapingStream stream(target);
    stream << "title \xc2" << std::flush;
    EXPECT_EQ(target.str(), "title "); // the lead byte waits for what follows it
    stream << "\x9b"
              "2J"
           << std::endl;
    EXPECT_EQ(target.str(), "title \\u009b2J\n");
}

TEST(ControlEscapeTest, JsonPassesThroughAsTheSameValidJson) {
    const QString hostile = QString::fromUtf8("\x1b]0;x\x07 \x7f \xc2\x9b"
                                              "2J 中文 \t\n");
    const QByteArray json = QJsonDocument(QJsonArray{hostile}).toJson();
    std::ostringstream target;
    {
        ControlEscapingStream stream(target);
        stream.write(json.constData(), json.size());
    }
    const std::string printed = target.str();
    for (const char c : printed)
        EXPECT_FALSE(c == 0x1b || c == 0x07 || c == 0x7f) << printed;
    EXPECT_EQ(printed.find("\xc2\x9b"), std::string::npos) << printed;
    QJsonParseError error;
    const QJsonDocument parsed =
        QJsonDocument::fromJson(QByteArray::fromStdString(printed), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << printed;
    EXPECT_EQ(parsed.array().at(0).toString(), hostile);
}

} // namespace
} // namespace veltrane
