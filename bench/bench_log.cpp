// How quickly the log pane takes a line once it already holds many: the automation appends
// for weeks without anyone clearing the pane.

#include "support/HeadlessEnvironment.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    prepareHeadlessEnvironment();
    QApplication app(argc, argv);
    prepareHeadlessApplication();
    WindowSandbox sandbox;
    TfrmTopicManager &window = sandbox.makeWindow();
    window.show();
    // Shows the log tab and lets the window lay it out before any timing.
    window.PageControl1->setCurrentWidget(window.TabSheet1);
    QApplication::processEvents();

    const QString message = QStringLiteral("<C>:正在检查测试论坛论坛贴子... with some more text to make a realistic line");
    QElapsedTimer total;
    total.start();
    const int batches = 8, perBatch = 5000;
    for (int b = 0; b < batches; ++b) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < perBatch; ++i)
            window.AddLog(message, i % 7 == 0);
        // Inside the batch timing, so drawing the new lines counts toward the cost per line.
        QApplication::processEvents();
        std::printf("lines %6d..%6d: %.3f ms per line\n", b * perBatch, (b + 1) * perBatch,
                    double(timer.nsecsElapsed()) / 1e6 / perBatch);
    }
    // blockCount gives how many lines the pane holds after all 40000 calls.
    std::printf("total %.1f s for %d lines; the pane holds %d lines\n", total.elapsed() / 1000.0,
                batches * perBatch, window.memLog->blockCount());
    return 0;
}
