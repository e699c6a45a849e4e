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

// Our wording of why an operation on `file` failed, from errno read right after it. The code is
// taken only when the device's own text is the system's text of that code (Qt words system
// errors so), as the calls made since the failure might have left another one.
QString CauseOf(const QFileDevice& file, int code) {
    const QString text = file.errorString();
    return code != 0 && text == qt_error_string(code) ? WriteFailureCause(code) : text;
}

}  // namespace

void ReplaceFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    auto fail = [&](const QString& cause, const QString& systemText) {
        file.cancelWriting();  // the temporary goes with the QSaveFile, and the old file stays
        throw Error(CannotWriteFileMessage(path, cause, systemText));
    };
    // Unbuffered: each write reaches the system at once, and its failure comes back from that
    // write. Buffered, the last part would go out inside commit(), which renames the temporary
    // over the old file all the same.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int code = errno;
        throw Error(CannotWriteFileMessage(path, CauseOf(file, code), file.errorString()));
    }
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        errno = 0;
        const qint64 written = file.write(data, left);
        if (written <= 0) {
            const int code = errno;
            // Qt marks a write refused for want of room as a ResourceError.
            fail(file.error() == QFileDevice::ResourceError ? WriteFailureCause(ENOSPC)
                                                            : CauseOf(file, code),
                 file.errorString());
        }
        data += written;
        left -= written;
    }
    // A disk may take the bytes and refuse them only when they are flushed (a network disk, a
    // quota): refused here, the old file stays. EINVAL: a file that has nothing to flush.
    if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        const int code = errno;
        fail(WriteFailureCause(code), QString::fromLocal8Bit(std::strerror(code)));
    }
    errno = 0;
    if (!file.commit()) {
        const int code = errno;
        throw Error(CannotWriteFileMessage(path, CauseOf(file, code), file.errorString()));
    }
}

}  // namespace platform
