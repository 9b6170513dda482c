// The JSON value rules: any body, read every way a screen reads a value, at the top level
// and inside arrays and objects.
#include "core/Answer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cstdint>
#include <limits>

namespace {
volatile quint64 g_sink; // keeps the reads from being optimised away

void readEveryWay(const QJsonValue &v, int depth)
{
    quint64 s = quint64(Answer::integerOf(v));
    s += Answer::numberOf(v) != 0;
    s += quint64(Answer::textOf(v).size() + Answer::jsonTextOf(v).size());
    s += Answer::isNumberOf(v, 0) + Answer::isNumberOf(v, 1);
    bool ok = false;
    s += quint64(Answer::integerOf(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), &ok)) + ok;
    s += quint64(Answer::integerOf(v, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), &ok)) + ok;
    // In range, so the conversion is defined.
    s += quint64(qint64(Answer::numberOf(v, -31622400, 31622400, &ok))) + ok;
    g_sink = s;
    if (depth > 4)
        return;
    if (v.isArray()) {
        for (const QJsonValue &e : v.toArray())
            readEveryWay(e, depth + 1);
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            readEveryWay(it.value(), depth + 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Answer a = Answer::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    g_sink = quint64(a.success() + int(a.kind()) + a.message().size());
    for (const QString &key : a.object().keys()) {
        g_sink = quint64(a.integer(key)) + quint64(a.text(key).size() + a.jsonText(key).size()) + a.has(key);
        readEveryWay(a.value(key), 0);
    }
    return 0;
}
