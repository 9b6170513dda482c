#pragma once
// What the terminal logs under terminal.print while a test runs, line by line; every
// message still reaches the handler that was there before.
#include <QStringList>
#include <QtGlobal>

namespace PrintLog {
inline QStringList &lines()
{
    static QStringList l;
    return l;
}
inline QtMessageHandler &previous()
{
    static QtMessageHandler p = nullptr;
    return p;
}
inline void capture(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (ctx.category && qstrcmp(ctx.category, "terminal.print") == 0)
        lines() << msg;
    if (previous())
        previous()(type, ctx, msg);
}
inline void install() { previous() = qInstallMessageHandler(capture); }
inline void uninstall() { qInstallMessageHandler(previous()); }
} // namespace PrintLog
