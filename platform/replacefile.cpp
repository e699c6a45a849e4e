#include "platform/replacefile.h"

#include <unistd.h>

#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include "platform/convert.h"
#include "platform/errors.h"

namespace platform {

QString WriteFailureCause(int code) {
    switch (code) {
        case ENOSPC:
            return QStringLiteral("на диске нет места");
        case EDQUOT:
            return QStringLiteral("превышена квота на диске");
        case EFBIG:
            return QStringLiteral("файл больше, чем допускает диск");
        case EROFS:
            return QStringLiteral("диск только для чтения");
        case EACCES:
        case EPERM:
            return QStringLiteral("нет прав на запись");
        case EIO:
            return QStringLiteral("ошибка ввода-вывода диска");
        case ENOENT:
            return QStringLiteral("папки нет");
        case ENOTDIR:
            return QStringLiteral("в пути есть файл, а не папка");
        case EISDIR:
            return QStringLiteral("это папка");
        case ENAMETOOLONG:
            return QStringLiteral("слишком длинное имя");
        default:
            return QString::fromLocal8Bit(std::strerror(code));
    }
}

namespace {

[[noreturn]] void Fail(QSaveFile& file, int code, const QString& systemText) {
    // ENOSPC is the one cause Qt keeps in the device's error besides its text.
    if (code == 0 && file.error() == QFileDevice::ResourceError) code = ENOSPC;
    file.cancelWriting();  // the temporary goes with the QSaveFile, and the old file stays
    const QString cause = code != 0 ? WriteFailureCause(code) : systemText;
    throw Error(CannotWriteFileMessage(file.fileName(), cause, systemText));
}

}  // namespace

void ReplaceFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // Unbuffered: each write reaches the system at once, and its failure (with its errno) comes
    // back from that write. Buffered, the last part would go out inside commit(), whose failure
    // there does not stop the rename.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error(CannotWriteFileMessage(path, file.errorString()));
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        errno = 0;
        const qint64 written = file.write(data, left);
        if (written <= 0) Fail(file, errno, file.errorString());
        data += written;
        left -= written;
    }
    // A disk may take the bytes and refuse them only when they are flushed (a network disk, a
    // quota): refused here, the old file stays.
    if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        const int code = errno;
        Fail(file, code, QString::fromLocal8Bit(std::strerror(code)));
    }
    errno = 0;
    if (!file.commit()) {
        const int code = errno;
        throw Error(CannotWriteFileMessage(path, code != 0 ? WriteFailureCause(code)
                                                           : file.errorString(),
                                           file.errorString()));
    }
}

}  // namespace platform
