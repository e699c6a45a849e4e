// Bytes from libFuzzer become a file that is opened the way an analysis file is opened. The only
// way out is an analysis or the program's own error; what opens must save and open again to the
// same analysis. Any other exception, a crash or a sanitizer report is a fault.

#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>

#include "platform/convert.h"
#include "project/analysisfile.h"

namespace {

QString TempPath(const char* name) {
    return QDir::tempPath() + QStringLiteral("/velmora-fuzz-%1-%2").arg(getpid()).arg(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = TempPath("in.velmora");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    try {
        const project::Analysis analysis = project::Load(path);
        const QString again = TempPath("again.velmora");
        project::Save(analysis, again);
        if (!(project::Load(again) == analysis)) std::abort();
        QFile::remove(again);
    } catch (const platform::Error&) {
    }
    QFile::remove(path);
    return 0;
}
