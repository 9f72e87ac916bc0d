/*
 * Builds the whole window for nearly every test and checks what an operator would see: meter
 * colours, error boxes, translated texts, button sizes, and the switch between stream and hall
 * editing. Errors are followed from a throwing button handler to the box, the status label and the
 * log. The interface language is shared global state, so a test that needs English sets it before
 * building its window, and cleanup() puts Spanish back.
 */
#include <gst/gst.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "render/canvas.h"
#include "render/picture.h"
#include "support/studio_test.h"

namespace {
// Drops the first 25 characters of the last non-empty line, so a test compares only what follows
// them. A log that cannot be opened, an empty one or a shorter line gives an empty string.
QString lastLogLine() {
    QFile log(StudioWindow::logPath());
    if (!log.open(QIODevice::ReadOnly)) return {};
    const auto lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().mid(25);
}

// Closes the next warning box, remembering its title and text.
void closeNextBox(QString* title, QString* text) {
    // The pointers are copied and written later, so both strings must outlive the closing of the
    // box.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // No box is open yet, so it queues itself again and looks on the next pass of the
            // event loop.
            closeNextBox(title, text);
            return;
        }
        *title = box->windowTitle();
        *text = box->text();
        // The texts are read before this, since accepting ends the box.
        box->accept();
    });
}
}  // namespace

class TstMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { studiotest::prepare(); }
    // Runs after each test, even a failed one, so English cannot leak into tests that look for
    // Spanish texts.
    void cleanup() { lumora_i18n::language() = QStringLiteral("es"); }

    // Feeds meterBands() one row at a time. The rows sit on both sides of each border, 69/70 and
    // 89/90, and outside the range, where the bar is held to 0 and 100 while the band still
    // follows the level.
    void meterBands_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("colour");
        QTest::newRow("69 green") << 69 << 69 << 0 << "#29a782";
        QTest::newRow("70 amber") << 70 << 70 << 1 << "#e3b23c";
        QTest::newRow("89 amber") << 89 << 89 << 1 << "#e3b23c";
        QTest::newRow("90 red") << 90 << 90 << 2 << "#d6453d";
        QTest::newRow("150 full red") << 150 << 100 << 2 << "#d6453d";
        QTest::newRow("-5 empty green") << -5 << 0 << 0 << "#29a782";
    }
    void meterBands() {
        QFETCH(int, level);
        QFETCH(int, value);
        QFETCH(int, band);
        QFETCH(QString, colour);
        StudioWindow window;
        QProgressBar bar;
        bar.setRange(0, 100);
        window.meter(&bar, level);
        QCOMPARE(bar.value(), value);
        QCOMPARE(bar.property("band").toInt(), band);
        QVERIFY2(bar.styleSheet().contains(colour), qPrintable(bar.styleSheet()));
    }

    void meterRestylesOnlyWhenTheBandChanges() {
        StudioWindow window;
        QProgressBar bar;
        window.meter(&bar, 10);
        // A marker that any restyling would overwrite: 10 and 60 share band 0 and leave it, while
        // 75 enters band 1 and replaces it.
        bar.setStyleSheet(QStringLiteral("marker"));
        window.meter(&bar, 60);  // same band
        QCOMPARE(bar.styleSheet(), QStringLiteral("marker"));
        QCOMPARE(bar.value(), 60);
        window.meter(&bar, 75);
        QVERIFY(bar.styleSheet().contains(QStringLiteral("#e3b23c")));
    }

    void wrappedActionShowsTranslatedErrorEverywhere() {
        lumora_i18n::language() = QStringLiteral("en");
        StudioWindow window;
        auto* b = StudioWindow::button(QStringLiteral("x"));
        // The window becomes the owner and deletes the button with its other children.
        b->setParent(&window);
        // The thrown text is the Spanish one; the box, the status label and the log must all show
        // its English translation.
        window.action(b, [] { throw std::runtime_error("Debe quedar al menos una escena"); });
        QString title, text;
        // Queued before the click, because the box holds up click() until something closes it.
        closeNextBox(&title, &text);
        b->click();
        QCOMPARE(title, QStringLiteral("Lumora"));
        QCOMPARE(text, QStringLiteral("At least one scene must remain"));
        QCOMPARE(window.statusLabel->text(), QStringLiteral("At least one scene must remain"));
        QCOMPARE(lastLogLine(), QStringLiteral("UI: At least one scene must remain"));
    }

    void buttonsHaveTheirMinimumSizes() {
        auto* b = StudioWindow::button(QStringLiteral("Un texto bastante largo"));
        QCOMPARE(b->minimumHeight(), 36);
        // As wide as its size hint, so a long label is not cut off.
        QCOMPARE(b->minimumWidth(), b->sizeHint().width());
        // This button was given no parent, so the test has to delete it.
        delete b;
        StudioWindow window;
        QCOMPARE(window.takeButton->objectName(), QStringLiteral("take"));
        QVERIFY(window.takeButton->minimumWidth() >= 150);
    }

    void layoutTextsInEnglish() {
        lumora_i18n::language() = QStringLiteral("en");
        StudioWindow window;
        QCOMPARE(window.takeButton->text(), QString::fromUtf8("ON AIR  →"));
        QCOMPARE(window.formatCombo->itemText(1), QString::fromUtf8("Portrait · 1080 × 1920"));
        QCOMPARE(window.muteButton->text(), QStringLiteral("Mute"));
        QCOMPARE(window.hallScreensButton->text(),
                 QStringLiteral("Hall screens on the chosen monitor"));
        QCOMPARE(window.hallWindow->windowTitle(), QString::fromUtf8("Lumora · Program"));
    }

    void setButtonsChangeTakeTextAndPreviewAspect() {
        StudioWindow window;
        // The portrait format gives 1080 / 1920 = 0.5625. It applies to the stream set only: the
        // hall preview below stays at 1920 / 1080, and going back to the stream restores 0.5625.
        window.formatCombo->setCurrentIndex(1);  // vertical stream
        QCOMPARE(window.canvas->aspect, 1080.0 / 1920.0);
        window.hallSetButton->click();
        QCOMPARE(window.editMode, 1);
        QVERIFY(window.hallSetButton->isChecked());
        QVERIFY(!window.streamSetButton->isChecked());
        QCOMPARE(window.takeButton->text(), QString::fromUtf8("A PANTALLAS  →"));
        QCOMPARE(window.canvas->aspect, 1920.0 / 1080.0);
        QCOMPARE(window.statusLabel->text(),
                 QString::fromUtf8("Editando las escenas de las pantallas de sala."));
        window.hallSetButton->click();  // clicking the checked one keeps it checked
        QVERIFY(window.hallSetButton->isChecked());
        window.streamSetButton->click();
        QCOMPARE(window.takeButton->text(), QString::fromUtf8("AL AIRE  →"));
        QCOMPARE(window.canvas->aspect, 1080.0 / 1920.0);
    }

    void clearSubtitlesEmptiesTheCaptions() {
        StudioWindow window;
        window.captionText = QStringLiteral("uno dos");
        window.captionLines = {QStringLiteral("uno"), QStringLiteral("dos")};
        QPushButton* clear = nullptr;
        // The button is found by its visible Spanish text; if that label changes, clear stays null
        // and the check below stops the test before the click.
        for (auto* b : window.findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8("Limpiar pantalla de subtítulos")) clear = b;
        QVERIFY(clear);
        clear->click();
        QVERIFY(window.captionText.isEmpty());
        QVERIFY(window.captionLines.isEmpty());
    }
};

// Supplies main(). The moc output is included after it because the Q_OBJECT class is defined in a
// .cpp and not in a header.
QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
