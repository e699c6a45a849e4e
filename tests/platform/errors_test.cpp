// The error dispatcher and the replaceable reporter.
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>

#include "platform/convert.h"
#include "recording_reporter.h"

namespace {

// Runs handlers through platform::RunHandler with a recording reporter installed, then compares
// the returned flag, the handler's side effects and the collected texts. The fixture installs the
// reporter before each of its tests and takes it out after. The plain tests below need no handler:
// they check the error's text and the reporter setting directly.
class Dispatcher : public ::testing::Test {
  protected:
    void SetUp() override { platform::SetErrorReporter(&reporter_); }
    // The setting holds a pointer to reporter_, which dies with the fixture, so it must be cleared
    // here or it would dangle.
    void TearDown() override { platform::SetErrorReporter(nullptr); }
    RecordingReporter reporter_;
};

TEST_F(Dispatcher, HandlerThatEndsNormallyReportsNothing) {
    int calls = 0;
    EXPECT_TRUE(platform::RunHandler([&] { ++calls; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(reporter_.texts.isEmpty());
}

TEST_F(Dispatcher, ErrorEndsTheHandlerKeepsItsChangesAndIsReportedOnce) {
    int before = 0;
    int after = 0;
    const bool finished = platform::RunHandler([&] {
        before = 1;
        // Throws between the two assignments, which leaves before at 1 and after at 0.
        platform::StrToFloat(QStringLiteral("abc"));
        after = 1;
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(before, 1);  // nothing is rolled back
    EXPECT_EQ(after, 0);   // nothing after the error runs
    EXPECT_EQ(reporter_.texts,
              QStringList{QStringLiteral("'abc' is not a valid floating point value")});
}

TEST_F(Dispatcher, AnyStandardExceptionIsReportedWithItsText) {
    // what() carries bytes, so the Cyrillic text matches only if they are decoded as UTF-8.
    EXPECT_FALSE(platform::RunHandler([] { throw std::runtime_error("Файл не найден: a.xls"); }));
    EXPECT_FALSE(platform::RunHandler([] { platform::Divide(0.0, 0.0); }));
    EXPECT_EQ(reporter_.texts, (QStringList{QStringLiteral("Файл не найден: a.xls"),
                                            QStringLiteral("Invalid floating point operation")}));
    // The dispatcher is ready for the next handler.
    EXPECT_TRUE(platform::RunHandler([] {}));
    EXPECT_EQ(reporter_.texts.size(), 2);
}

TEST(ErrorType, KeepsUnicodeText) {
    const platform::Error e(QStringLiteral("'1.5' — не число"));
    EXPECT_EQ(e.Text(), QStringLiteral("'1.5' — не число"));
}

TEST(ErrorReporterSetting, NullRestoresTheDefault) {
    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    EXPECT_EQ(&platform::CurrentErrorReporter(), &reporter);
    platform::SetErrorReporter(nullptr);
    // The default reporter's address is unknown here, so its type is checked; the pointer cast
    // gives null on a mismatch.
    EXPECT_NE(dynamic_cast<platform::StandardErrorReporter*>(&platform::CurrentErrorReporter()),
              nullptr);
}

}  // namespace
