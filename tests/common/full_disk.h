#pragma once

// A tiny tmpfs mounted in a temporary folder, for writes that run out of space. Files put there
// first keep their place; Fill() then takes every block that is left, so that the next write of
// any size fails with ENOSPC as on a real full disk. Mounting needs the right to (root, or a
// container that grants it): where it is refused, Mounted() is false and Reason() says why, for
// the test's GTEST_SKIP().
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <string>

class FullDisk {
  public:
    FullDisk() {
        if (!dir_.isValid()) {
            reason_ = "no temporary folder to mount a tmpfs on";
            return;
        }
        const QByteArray where = QFile::encodeName(dir_.path());
        if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
            reason_ = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~FullDisk() {
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }
    QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    // Writes a file while there is still room; false when it did not fit.
    bool Put(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    }

    // Takes the space that is left; true once a write has been refused for want of it.
    bool Fill() const {
        const int fd = ::open(QFile::encodeName(Path(".filler")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return false;
        const QByteArray block(4096, 'x');
        int code = 0;
        while (true) {
            const ssize_t n = ::write(fd, block.constData(), static_cast<size_t>(block.size()));
            if (n > 0) continue;
            code = n < 0 ? errno : ENOSPC;
            break;
        }
        // The last partial page too: single bytes until none goes in.
        while (::write(fd, "x", 1) == 1) {
        }
        ::close(fd);
        return code == ENOSPC;
    }

    // The files of the folder other than the filler: what a failed write may have left.
    QStringList Files() const {
        QStringList names = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(".filler");
        return names;
    }

  private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    std::string reason_;
};
