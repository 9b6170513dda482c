#pragma once
// A private CUPS scheduler with a cups-pdf queue "PDF" as the default printer, for tests
// that print for real. It runs scripts/cups-sandbox in a temporary folder, points this
// process at it (CUPS_SERVER, so lp and QPrinter use it) and collects what cups-pdf writes.
// The scheduler needs root and the cups packages; where it cannot run, start() says why
// and returns Unavailable, and tests skip (under CI=true they fail instead: CI must print).
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class CupsFixture
{
public:
    enum class Start { Started, Unavailable, Failed };

    CupsFixture();
    ~CupsFixture(); // stops the scheduler

    Start start(QString *message = nullptr);
    void stop();
    bool running() const { return m_running; }

    QString folder() const;
    QString server() const;     // the scheduler's socket (CUPS_SERVER)
    QString outputDir() const;  // where printed documents arrive as PDF files

    // Complete printed PDF files, oldest first.
    QStringList printedFiles() const;
    // Waits until at least count printed files exist and no job is still pending, and
    // returns the newest one; empty on time-out.
    QString waitForPrintedFile(int timeoutMs, int count = 1) const;
    // Jobs the scheduler has not completed yet.
    int pendingJobs() const;
    // Runs a CUPS command against this scheduler ("cupsdisable", {"PDF"}); true when it
    // ended with status 0. The administration commands live in /usr/sbin.
    bool command(const QString &program, const QStringList &args, QString *output = nullptr) const;
    // The path of scripts/cups-sandbox (from TERMINAL_SOURCE_DIR).
    static QString script();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_running = false;
    QByteArray m_oldServer;
    bool m_hadServer = false;
};

// In a test function: starts the fixture or skips (fails under CI) with the reason.
#define CUPS_START_OR_SKIP(fixture)                                                              \
    do {                                                                                         \
        QString cupsWhy_;                                                                        \
        const auto cupsRes_ = (fixture).start(&cupsWhy_);                                        \
        if (cupsRes_ == CupsFixture::Start::Unavailable) {                                       \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                             \
                QFAIL(qPrintable(QStringLiteral("CUPS must run in CI: ") + cupsWhy_));           \
            QSKIP(qPrintable(QStringLiteral("no private CUPS scheduler here: ") + cupsWhy_));    \
        }                                                                                        \
        QVERIFY2(cupsRes_ == CupsFixture::Start::Started, qPrintable(cupsWhy_));                 \
    } while (0)
