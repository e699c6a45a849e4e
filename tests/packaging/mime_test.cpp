// The .velmora file type as the desktop sees it once installed: by name, and by content whatever
// the name, and no other SQLite database taken for one.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "project/analysisfile.h"

namespace {

const QString kType = QStringLiteral("application/x-velmora-analysis");

// An SQLite database with the given application id and one table.
void WriteDatabase(const QString& path, std::int32_t applicationId) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const QByteArray sql = QByteArray("PRAGMA application_id = ") +
                           QByteArray::number(applicationId) + "; CREATE TABLE t(x);";
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

class AnalysisFileType : public ::testing::Test {
  protected:
    // A MIME database made as the package's install makes it: the system's definitions and the
    // program's, compiled together by update-mime-database; the only one the test then sees.
    static void SetUpTestSuite() {
        const QString system = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                      "mime/packages/freedesktop.org.xml");
        ASSERT_FALSE(system.isEmpty()) << "the system's MIME definitions are missing";
        data_ = new QTemporaryDir;
        const QString packages = data_->filePath("share/mime/packages");
        ASSERT_TRUE(QDir().mkpath(packages));
        ASSERT_TRUE(QFile::copy(system, packages + "/freedesktop.org.xml"));
        ASSERT_TRUE(
            QFile::copy(VELMORA_PACKAGING_DIR "/velmora-mime.xml", packages + "/velmora.xml"));
        QProcess update;
        // A scratch database needs no flush to the disk, which takes seconds.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PKGSYSTEM_ENABLE_FSYNC", "0");
        update.setProcessEnvironment(environment);
        update.start("update-mime-database", {data_->filePath("share/mime")});
        ASSERT_TRUE(update.waitForFinished(60000)) << "update-mime-database did not run";
        ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().constData();
        qputenv("XDG_DATA_DIRS", QFile::encodeName(data_->filePath("share")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data_->filePath("home")));
    }
    static void TearDownTestSuite() { delete data_; }
    static inline QTemporaryDir* data_ = nullptr;

    QString PathOf(const QString& name) const { return dir_.filePath(name); }
    QMimeDatabase mime_;
    QTemporaryDir dir_;
};

TEST_F(AnalysisFileType, IsKnownByItsNameWithItsCommentAndParent) {
    const QMimeType type = mime_.mimeTypeForName(kType);
    ASSERT_TRUE(type.isValid());
    EXPECT_TRUE(type.inherits(QStringLiteral("application/vnd.sqlite3")));
    EXPECT_EQ(type.preferredSuffix().toStdString(), "velmora");
    EXPECT_EQ(type.comment().toStdString(), "Анализ Velmora");  // the tests run in Russian
    EXPECT_EQ(
        mime_.mimeTypeForFile(PathOf("Скв. 17.VELMORA"), QMimeDatabase::MatchExtension).name(),
        kType)
        << "by name";
}

TEST_F(AnalysisFileType, IsFoundByContentOnlyWithTheProgramsMark) {
    project::Save(project::Analysis{}, PathOf("saved.velmora"));
    ASSERT_TRUE(QFile::copy(PathOf("saved.velmora"), PathOf("saved-renamed.db")));
    WriteDatabase(PathOf("plain.db"), 0);
    WriteDatabase(PathOf("other-program.db"), 0x47504B47);  // another application's id
    // The mark read in the wrong byte order.
    WriteDatabase(PathOf("swapped.db"), 0x524D4C56);
    const struct {
        const char* file;
        const char* type;
    } cases[] = {
        {"saved.velmora", "application/x-velmora-analysis"},
        {"saved-renamed.db", "application/x-velmora-analysis"},
        {"plain.db", "application/vnd.sqlite3"},
        {"other-program.db", "application/vnd.sqlite3"},
        {"swapped.db", "application/vnd.sqlite3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            mime_.mimeTypeForFile(PathOf(c.file), QMimeDatabase::MatchContent).name().toStdString(),
            c.type)
            << c.file;
}

}  // namespace
