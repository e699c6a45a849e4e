// Bytes from libFuzzer as the texts a user types or a workbook holds, through every number and
// text conversion, under a decimal point and a decimal comma. Besides crashes and sanitizer
// reports it stops on a broken promise: a number read from a text is finite, a number written
// as text reads back, and a refused text is quoted in a message of bounded length.

#include <QLocale>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/convert.h"

namespace {

void CheckMessage(const platform::Error& e) {
    // Every message fits an error box: a long text is quoted by its start only.
    if (e.Text().size() > 200) std::abort();
}

void ReadText(const QString& text, QChar separator) {
    try {
        const double v = platform::StrToFloat(text, separator);
        if (!std::isfinite(v)) std::abort();
        // A number written as text reads back to the same text.
        const QString written = platform::FloatToStr(v, separator);
        const double back = platform::StrToFloat(written, separator);
        if (platform::FloatToStr(back, separator) != written) std::abort();
        (void)platform::RoundHalfEven(v);
    } catch (const platform::Error& e) {
        CheckMessage(e);
    }
    try {
        (void)platform::StrToInt(text);
    } catch (const platform::Error& e) {
        CheckMessage(e);
    }
    try {
        const double v = platform::VarToFloat(workbook::Value::Text(text.toStdString()));
        if (!std::isfinite(v)) std::abort();
    } catch (const platform::Error& e) {
        CheckMessage(e);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const QLocale point(QLocale::English, QLocale::UnitedStates);
    static const QLocale comma(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(point);
    ReadText(text, QLatin1Char('.'));
    QLocale::setDefault(comma);
    ReadText(text, QLatin1Char(','));

    // Eight bytes as a double: a number cell of a workbook. A finite one is written and read
    // back; one that is not finite is refused as a number.
    if (size >= 8) {
        double v = 0;
        std::memcpy(&v, data, sizeof v);
        try {
            const double got = platform::VarToFloat(workbook::Value::Number(v));
            if (!std::isfinite(got) || got != v) std::abort();
            const QString written = platform::FloatToStr(v, QLatin1Char(','));
            (void)platform::StrToFloat(written, QLatin1Char(','));
        } catch (const platform::Error& e) {
            if (std::isfinite(v)) std::abort();
            CheckMessage(e);
        }
        try {
            const double q = platform::Divide(v, size % 3 == 0 ? 0.0 : 3.0);
            if (std::isnan(q) && !std::isnan(v)) std::abort();
        } catch (const platform::Error& e) {
            CheckMessage(e);
        }
    }
    return 0;
}
