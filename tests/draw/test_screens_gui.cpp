// The four draw screens in a real window at the counters' screen sizes, drawn by the
// software renderer (as the terminal draws them on a machine without a graphics device):
// the strip's texts each readable in a box of its own, the board's cards in straight
// columns, every rounded box on whole pixels, and nothing left on screen where a notice was.
#include "FakeTransport.h"
#include "GuiHarness.h"
#include "board/StakeBoard.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "draw/DrawCycle.h"

#include <QJSValue>
#include <QMap>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <functional>

namespace {
const QList<QSize> kSizes = {QSize(1024, 600), QSize(1280, 720), QSize(1920, 1080)};
const QStringList kScreens = {QStringLiteral("12Card"), QStringLiteral("16Card"), QStringLiteral("52Card"),
                              QStringLiteral("Number")};

QRectF sceneRect(const QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
QString sizeName(const QSize &s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }
QString describe(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
// A board as the agent sees it: row 0 the group buttons above the columns, each further row
// its group button (or nothing) and then its positions; "" where the grid has nothing.
QVector<QStringList> boardGrid(const QString &screen)
{
    QVector<QStringList> g;
    if (screen == QLatin1String("Number")) {
        g << QStringList{"", "numbers0369", "numbers147", "numbers258"}
          << QStringList{"numbers012", "number_0", "number_1", "number_2"}
          << QStringList{"numbers345", "number_3", "number_4", "number_5"}
          << QStringList{"numbers678", "number_6", "number_7", "number_8"}
          << QStringList{"", "number_9", "", ""};
        return g;
    }
    if (screen == QLatin1String("52Card")) {
        QStringList head{""};
        for (int rank = 1; rank <= 13; ++rank)
            head << QStringLiteral("allRank%1").arg(rank);
        g << head;
        for (const char *suit : {"s", "h", "c", "d"}) {
            QStringList row{QStringLiteral("allRow_") + QLatin1String(suit)};
            for (int rank = 1; rank <= 13; ++rank)
                row << QStringLiteral("card_%1%2").arg(QLatin1String(suit)).arg(rank);
            g << row;
        }
        return g;
    }
    const QStringList ranks = screen == QLatin1String("16Card") ? QStringList{"j", "q", "k", "a"} : QStringList{"j", "q", "k"};
    const QMap<QString, QString> heads{{"j", "allJacks"}, {"q", "allQueens"}, {"k", "allKings"}, {"a", "allAces"}};
    QStringList head{""};
    for (const QString &r : ranks)
        head << heads[r];
    g << head;
    const QList<QPair<QString, QString>> suits{{"s", "allSpades"}, {"d", "allDiamonds"}, {"c", "allClubs"}, {"h", "allHearts"}};
    for (const auto &[letter, button] : suits) {
        QStringList row{button};
        for (const QString &r : ranks)
            row << QStringLiteral("card_") + letter + r;
        g << row;
    }
    return g;
}

bool whole(double v) { return std::abs(v - std::round(v)) < 1.0 / 64; }

void everyScreenAtEverySize()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QSize>("size");
    for (const QString &screen : kScreens)
        for (const QSize &size : kSizes)
            QTest::newRow(qPrintable(screen + QLatin1Char(' ') + sizeName(size))) << screen << size;
}
} // namespace

class TestScreensGui : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static void frames(FakeTransport &net, double seconds)
    {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            FrameClock::instance()->advance(1.0 / 60);
            net.deliverAll();
            QCoreApplication::processEvents();
        }
    }
    // Waits until the window has drawn a frame after everything asked so far.
    static bool drawn(QQuickWindow *w)
    {
        QSignalSpy swapped(w, &QQuickWindow::frameSwapped);
        w->update();
        return swapped.wait(5000);
    }
    // What the window shows: the pixels it put on the screen, not a fresh drawing of the scene.
    static QImage onScreen(QQuickWindow *w) { return w->screen()->grabWindow(w->winId()).toImage(); }

    static Panel *wonWindow(DrawCycle *draw) { return draw->property("wonWindow").value<Panel *>(); }

    // The screen open at a size, its loading overlay gone; nothing answers unless the test says.
    static DrawCycle *open(GuiHarness &gui, const QString &screen, const QSize &size)
    {
        gui.window()->resize(size);
        if (!gui.load(screen))
            return nullptr;
        auto *draw = SceneManager::instance()->scene()->find<DrawCycle>();
        if (draw)
            draw->LoadingWindoww->hide();
        return draw;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Before the first window: the renderer the terminal uses without a graphics device.
        qputenv("QT_QUICK_BACKEND", "software");
        Sound::setAudioEnabled(false);
        StoredSettings::setDataDir(m_dir.path());
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        StoredSettings::setString("uname", "agent7");
        StoredSettings::setString("balance", "1500");
    }

    // Draw times as a server may write them ("07:39 PM"), multipliers and ranks of two
    // digits: every text of the strip whole (neither cut nor elided, nor shrunk below a
    // readable size), inside the strip, and clear of every other text and picture of it.
    void stripTextsReadable_data() { everyScreenAtEverySize(); }
    void stripTextsReadable()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        FakeTransport net;
        GuiHarness gui;
        QVERIFY(gui.ok());
        GuiHarness::clearQmlWarnings();
        DrawCycle *draw = open(gui, screen, size);
        QVERIFY(draw);
        const int slotCount = draw->t.size();
        for (int k = 0; k < slotCount; ++k) {
            draw->t[k]->setText(QStringLiteral("%1:%2 PM").arg(11 - k % 3, 2, 10, QLatin1Char('0')).arg(59 - k, 2, 10, QLatin1Char('0')));
            draw->x[k]->setText(k % 2 ? QStringLiteral("10 X") : QString());
            if (k < draw->v.size())
                draw->v[k]->setText(k % 2 ? QStringLiteral("10") : QStringLiteral("Q"));
        }
        frames(net, 0.1);
        QVERIFY(!gui.screenshot(QStringLiteral("strip-%1-%2").arg(screen, sizeName(size))).isEmpty());

        const QRectF strip = sceneRect(gui.item("resultStrip"));
        struct Box { QString name; QRectF rect; int slot; };
        QList<Box> texts, pictures;
        for (int k = 1; k <= slotCount; ++k) {
            pictures.append({QStringLiteral("r%1").arg(k), sceneRect(gui.item(QStringLiteral("r%1").arg(k))), k});
            for (const char *kind : {"t", "x", "v"}) {
                const QString name = QLatin1String(kind) + QString::number(k);
                QQuickItem *label = gui.item(name);
                if (!label) {
                    QVERIFY2(*kind == 'v' && draw->v.isEmpty(), qPrintable(name + " is missing"));
                    continue;
                }
                QVERIFY2(label->isVisible(), qPrintable(name));
                if (label->property("text").toString().isEmpty())
                    continue;
                QVERIFY2(!label->property("truncated").toBool(), qPrintable(name + " is elided or cut"));
                const double shown = label->property("fontInfo").value<QJSValue>().property(QStringLiteral("pixelSize")).toNumber();
                QVERIFY2(shown >= 10, qPrintable(QStringLiteral("%1 is drawn at %2 px").arg(name).arg(shown)));
                QVERIFY2(label->property("contentWidth").toDouble() <= label->width() + 0.5
                             && label->property("contentHeight").toDouble() <= label->height() + 0.5,
                         qPrintable(name + " runs out of its box"));
                const QRectF r = sceneRect(label);
                QVERIFY2(strip.contains(r), qPrintable(name + " leaves the strip at " + describe(r)));
                texts.append({name, r, k});
            }
        }
        for (int i = 0; i < texts.size(); ++i) {
            for (int j = i + 1; j < texts.size(); ++j)
                QVERIFY2(!texts[i].rect.intersects(texts[j].rect), qPrintable(texts[i].name + " runs into " + texts[j].name));
            for (const Box &p : pictures) {
                // The 52-card rank text stands on its own slot's picture.
                if (texts[i].name.startsWith(QLatin1Char('v')) && p.slot == texts[i].slot)
                    continue;
                QVERIFY2(!texts[i].rect.intersects(p.rect), qPrintable(texts[i].name + " runs into " + p.name));
            }
        }
        QCOMPARE(GuiHarness::qmlWarnings(), QStringList());
    }

    // Every board in straight columns and rows: the positions of a column, and the group
    // button above it, share their left edge and width; those of a row, and its group
    // button, their top and height; the row buttons are one column too.
    void boardColumnsAlign_data() { everyScreenAtEverySize(); }
    void boardColumnsAlign()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        FakeTransport net;
        GuiHarness gui;
        QVERIFY(gui.ok());
        QVERIFY(open(gui, screen, size));
        frames(net, 0.1);
        const QVector<QStringList> grid = boardGrid(screen);
        QMap<QString, QRectF> at;
        for (const QStringList &row : grid) {
            for (const QString &name : row) {
                if (name.isEmpty())
                    continue;
                QQuickItem *it = gui.item(name);
                QVERIFY2(it && it->isVisible(), qPrintable(name));
                at[name] = sceneRect(it);
            }
        }
        // The names of a line (a column or a row) share an edge and a size with its first.
        const auto aligned = [&](const QStringList &line, bool column) {
            const QStringList names = line.filter(QRegularExpression(QStringLiteral(".")));
            for (const QString &name : names) {
                const QRectF a = at[name], b = at[names.first()];
                const bool same = column ? std::abs(a.left() - b.left()) < 0.5 && std::abs(a.width() - b.width()) < 0.5
                                         : std::abs(a.top() - b.top()) < 0.5 && std::abs(a.height() - b.height()) < 0.5;
                if (!same)
                    return QStringLiteral("%1 at %2 is out of the %3 of %4 at %5")
                        .arg(name, describe(a), column ? "column" : "row", names.first(), describe(b));
            }
            return QString();
        };
        for (int c = 0; c < grid.first().size(); ++c) {
            QStringList column;
            for (const QStringList &row : grid)
                column << row.value(c);
            const QString off = aligned(column, true);
            QVERIFY2(off.isEmpty(), qPrintable(off));
        }
        for (const QStringList &row : grid) {
            const QString off = aligned(row, false);
            QVERIFY2(off.isEmpty(), qPrintable(off));
        }
    }

    // Rounded boxes are drawn as pictures by the software renderer (and canvases and images
    // are pictures), and a picture at a fraction of a pixel loses its first row or column
    // wherever a repaint ends one pixel into it: every one that is not turned stands on
    // whole pixels, notices and windows shown.
    void roundedBoxesOnWholePixels_data() { everyScreenAtEverySize(); }
    void roundedBoxesOnWholePixels()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        FakeTransport net;
        GuiHarness gui;
        QVERIFY(gui.ok());
        DrawCycle *draw = open(gui, screen, size);
        QVERIFY(draw);
        auto *board = SceneManager::instance()->scene()->find<StakeBoard>();
        draw->LastChanceWindow->show();
        draw->ResultShowText->show();
        wonWindow(draw)->show();
        board->betsuccesstext()->show();
        frames(net, 0.1);
        QStringList off;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *it) {
            if (!it->isVisible() || it->opacity() == 0)
                return;
            const QPointF at = it->mapToScene(QPointF(0, 0));
            const QPointF dx = it->mapToScene(QPointF(1, 0)) - at, dy = it->mapToScene(QPointF(0, 1)) - at;
            const bool turned = std::abs(dx.x() - 1) > 1e-6 || std::abs(dx.y()) > 1e-6 || std::abs(dy.x()) > 1e-6
                                || std::abs(dy.y() - 1) > 1e-6;
            const QByteArray kind = it->metaObject()->className();
            const bool picture = it->property("radius").toDouble() > 0 || kind.startsWith("QQuickCanvasItem")
                                 || kind.startsWith("QQuickImage") || it->inherits("QQuickCanvasItem") || it->inherits("QQuickImage");
            if (!turned && picture && it->width() > 0 && it->height() > 0
                && (!whole(at.x()) || !whole(at.y())))
            {
                QStringList path;
                for (QQuickItem *p = it; p; p = p->parentItem())
                    if (!p->objectName().isEmpty())
                        path.prepend(p->objectName());
                off << QStringLiteral("%1 at %2,%3 in %4").arg(QString::fromLatin1(it->metaObject()->className()))
                           .arg(at.x()).arg(at.y()).arg(path.join(QLatin1Char('/')));
            }
            const auto kids = it->childItems();
            for (QQuickItem *c : kids)
                walk(c);
        };
        walk(gui.window()->contentItem());
        QVERIFY2(off.isEmpty(), qPrintable(QStringLiteral("%1 rounded boxes between pixels, among them:\n  ").arg(off.size())
                                            + off.mid(0, 200).join(QStringLiteral("\n  "))));
    }

    // The sale notice over the board, and the won window, shown and gone: the screen shows
    // what it showed before, to the pixel (the top bar's clock aside, which runs).
    void nothingLeftWhereANoticeWas_data() { everyScreenAtEverySize(); }
    void nothingLeftWhereANoticeWas()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        FakeTransport net;
        GuiHarness gui;
        QVERIFY(gui.ok());
        DrawCycle *draw = open(gui, screen, size);
        QVERIFY(draw);
        auto *board = SceneManager::instance()->scene()->find<StakeBoard>();
        frames(net, 0.1);
        QVERIFY(drawn(gui.window()));
        const QImage before = onScreen(gui.window());
        const int top = int(std::ceil(sceneRect(gui.item("topBar")).bottom()));
        for (Panel *notice : {board->betsuccesstext(), wonWindow(draw)}) {
            notice->show();
            frames(net, 0.05);
            QVERIFY(drawn(gui.window()));
            notice->hide();
            frames(net, 0.05);
            QVERIFY(drawn(gui.window()));
            const QImage after = onScreen(gui.window());
            QCOMPARE(after.size(), before.size());
            QRect changed;
            for (int y = top; y < after.height(); ++y)
                for (int x = 0; x < after.width(); ++x)
                    if (after.pixel(x, y) != before.pixel(x, y))
                        changed |= QRect(x, y, 1, 1);
            if (!changed.isEmpty()) {
                after.save(GuiHarness::screenshotDir() + QStringLiteral("/leftover-%1-%2.png").arg(screen, sizeName(size)));
                QFAIL(qPrintable(QStringLiteral("where %1 was, pixels differ from before it in %2")
                                     .arg(notice == board->betsuccesstext() ? "the sale notice" : "the won window", describe(changed))));
            }
        }
    }
};

QTEST_MAIN(TestScreensGui)
#include "test_screens_gui.moc"
