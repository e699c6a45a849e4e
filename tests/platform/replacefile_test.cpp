// A file put in the place of another: whole or not at all, through a link to the file it names,
// and on a failure a message naming the file and the cause.
#include "platform/replacefile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "full_disk.h"
#include "platform/convert.h"

namespace {

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A disk that has room for the start of the new file only (16 KB of 200 KB), and one that has
// none at all for a few bytes: the write stops part way, or at its first byte; either way the old
// file keeps its bytes and no temporary is left.
TEST(ReplaceFile, RunningOutOfRoomKeepsTheOldFileAndNamesTheCause) {
    struct Case {
        const char* name;
        int room;        // bytes left on the disk
        qsizetype size;  // of the new file
    };
    const Case cases[] = {{"room for a part", 16384, 200 * 1024}, {"full", 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullDisk disk;
        if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
        const QByteArray old = "Книга;Строк\r\nскв12.xlsx;10\r\n";
        ASSERT_TRUE(disk.Put("keep.csv", old));
        // The room: a file that takes it before the disk is filled, removed after.
        ASSERT_TRUE(disk.Put("spare", QByteArray(c.room, 's')));
        ASSERT_TRUE(disk.Fill());
        ASSERT_TRUE(QFile::remove(disk.Path("spare")));

        const QString path = disk.Path("keep.csv");
        try {
            platform::ReplaceFile(path, QByteArray(c.size, 'n'));
            ADD_FAILURE() << "written on a full disk";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Text(),
                      "Файл «keep.csv» в папке «" + QFileInfo(path).absolutePath() +
                          "» не записан: на диске нет места. Выберите другую папку или другое "
                          "имя.\nCannot create file \"" +
                          path + "\". No space left on device");
        }
        EXPECT_EQ(Bytes(path), old);
        EXPECT_EQ(disk.Files(), QStringList{"keep.csv"});
    }
}

// Written through a symbolic link, the file it names takes the new bytes and the link stays.
TEST(ReplaceFile, WritesThroughALinkToTheFileItNames) {
    QTemporaryDir dir;
    const QString target = dir.filePath("target.csv");
    const QString link = dir.filePath("link.csv");
    ASSERT_TRUE(QFile(target).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(target, link));
    platform::ReplaceFile(link, "new\r\n");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Bytes(target), "new\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

}  // namespace
