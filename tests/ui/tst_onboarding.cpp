/*
 * Drives the onboarding wizard and the credits box with real clicks and key presses, then checks
 * what they show, return and ask to be stored. runOnboarding and AboutBox::run block in an event
 * loop of their own, so a test first queues a step with whenModal and then makes the blocking
 * call. The step fires inside that loop and has to close the dialog, or the call does not come
 * back. A Store handed over as a hook records the keys it is given and can be told to refuse them.
 * Expected texts are literal Spanish, so the global language is set before each test.
 */
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/i18n.h"
#include "app/log.h"
#include "ui/about_box.h"
#include "ui/credits_text.h"
#include "ui/onboarding_wizard.h"
#include "ui/validated_page.h"

namespace {

// Runs `step` on the next modal dialog of type D once it is up (the wizard
// and the boxes run their own event loops, so the test acts from a timer).
template <typename D>
void whenModal(std::function<void(D*)> step, int triesLeft = 500) {
    // Looks again after 10 ms as long as tries are left: the default of 500 gives 501 looks, a
    // little over five seconds. Each retry hands on a copy of the step. When the tries run out
    // only a warning is printed, and a call that waits for the dialog to close stays blocked.
    QTimer::singleShot(10, [step, triesLeft] {
        // The cast also gives null when a different kind of modal dialog is on top, so a step
        // meant for a message box keeps waiting while the wizard is still the active one.
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (triesLeft > 0)
                whenModal<D>(step, triesLeft - 1);
            else
                qWarning("no modal dialog came up");
            return;
        }
        // Runs inside the timer's callback. If the step opens another modal dialog, that dialog's
        // loop is nested in this call, and timers queued earlier still fire there.
        step(dialog);
    });
}

void clickCheck(QCheckBox* box) {
    // On the indicator: the middle of a wide row may miss the box.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

// The click is delivered at once, not queued. If it opens a modal dialog it returns only after
// that dialog has closed, so the step that closes it must be queued first.
void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

struct StoreCall {
    QString name;
    QString value;
};

// A key store stand-in that records what it is asked to keep.
struct Store {
    // In order of arrival, refused calls included, because the hook records a call before it
    // answers.
    QList<StoreCall> calls;
    // The answer the hook gives; false plays a store that refuses the value. It is read at each
    // call, so a test may change it after handing out the hook.
    bool works = true;
    // The returned function holds a bare pointer to this Store, so the Store must outlive it and
    // stay at the same address.
    std::function<bool(const QString&, const QString&)> hook() {
        return [this](const QString& name, const QString& value) {
            calls.append({name, value});
            return works;
        };
    }
};

}  // namespace

class TstOnboarding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row. The language is one value for the whole
    // process, so this also undoes a row that switched to English.
    void init() { lumora_i18n::language() = QStringLiteral("es"); }

    // A page without a validator passes. With one, each validatePage call asks it again and passes
    // its answer on, so two calls give a count of 2 and no answer is remembered.
    void validatedPageAsksItsValidator() {
        ValidatedPage page;
        QVERIFY(page.validatePage());
        int asked = 0;
        bool answer = false;
        // Captures by reference, so changing answer below changes the outcome without setting the
        // validator again.
        page.validator = [&] {
            ++asked;
            return answer;
        };
        QVERIFY(!page.validatePage());
        answer = true;
        QVERIFY(page.validatePage());
        QCOMPARE(asked, 2);
    }

    // The wizard is never shown here: size, texts and start state have to be in place when the
    // constructor returns.
    void wizardLayout() {
        OnboardingWizard wizard;
        QCOMPARE(wizard.windowTitle(), QStringLiteral("Bienvenido a Lumora"));
        QCOMPARE(wizard.wizardStyle(), QWizard::ModernStyle);
        QCOMPARE(wizard.size(), QSize(650, 450));
        QCOMPARE(wizard.buttonText(QWizard::NextButton), QStringLiteral("Siguiente"));
        QCOMPARE(wizard.buttonText(QWizard::BackButton), QStringLiteral("Atrás"));
        QCOMPARE(wizard.buttonText(QWizard::FinishButton), QStringLiteral("Terminar"));
        QCOMPARE(wizard.pageIds().size(), 2);
        QCOMPARE(wizard.introPage->title(),
                 QStringLiteral("Una herramienta para compartir el servicio"));
        QCOMPARE(wizard.keyPage->title(), QStringLiteral("Traducción opcional con IA"));
        // The key is never shown in clear.
        QCOMPARE(wizard.keyEdit->echoMode(), QLineEdit::Password);
        QCOMPARE(wizard.keyEdit->placeholderText(), QStringLiteral("API key opcional"));
        // Both boxes start unticked, so keeping the key and accepting the terms each take a
        // deliberate act.
        QVERIFY(!wizard.saveCheck->isChecked());
        QVERIFY(!wizard.termsCheck->isChecked());
    }

    void nextWaitsForTheTerms() {
        OnboardingWizard wizard;
        wizard.show();
        // isVisible is true only for a button whose window is shown, so the checks on Next wait
        // for the window.
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QPushButton* next = qobject_cast<QPushButton*>(wizard.button(QWizard::NextButton));
        QVERIFY(next && next->isVisible());
        QVERIFY(!next->isEnabled());
        // Ticked, unticked and ticked again, so Next is seen to follow the box in both directions
        // and not merely to unlock once.
        clickCheck(wizard.termsCheck);
        QVERIFY(next->isEnabled());
        clickCheck(wizard.termsCheck);
        QVERIFY(!next->isEnabled());
        clickCheck(wizard.termsCheck);
        click(next);
        QCOMPARE(wizard.currentPage(), wizard.keyPage);
        // Going back keeps the terms ticked; the acceptance itself is not kept
        // anywhere else.
        click(wizard.button(QWizard::BackButton));
        QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
    }

    // The second row is the one where save and expectStore differ: the box is ticked, but with an
    // empty key there is nothing to hand to the store.
    void finishing_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("expectStore");
        QTest::addColumn<QString>("expectKey");
        QTest::newRow("empty key changes nothing") << "" << false << false << "";
        QTest::newRow("empty key with the box ticked stores nothing") << "" << true << false << "";
        QTest::newRow("key with the box unticked fills the field only")
            << "sk-prueba-123" << false << false << "sk-prueba-123";
        QTest::newRow("key with the box ticked is stored")
            << "sk-prueba-123" << true << true << "sk-prueba-123";
    }
    void finishing() {
        QFETCH(QString, key);
        QFETCH(bool, save);
        QFETCH(bool, expectStore);
        QFETCH(QString, expectKey);
        Store store;
        // Queued before the blocking call below. The step walks through both pages, and its click
        // on Finish is what lets runOnboarding return.
        whenModal<OnboardingWizard>([key, save](OnboardingWizard* wizard) {
            clickCheck(wizard->termsCheck);
            click(wizard->button(QWizard::NextButton));
            QTest::keyClicks(wizard->keyEdit, key);
            if (save) clickCheck(wizard->saveCheck);
            click(wizard->button(QWizard::FinishButton));
        });
        const OnboardingResult r = runOnboarding(nullptr, store.hook());
        QVERIFY(r.finished);
        QCOMPARE(r.key, expectKey);
        // saveKey repeats the state of the box, while keyStored tells whether a key really went to
        // the store. For an empty key with the box ticked they are true and false.
        QCOMPARE(r.saveKey, save);
        QCOMPARE(r.keyStored, expectStore);
        QCOMPARE(store.calls.size(), expectStore ? 1 : 0);
        if (expectStore) {
            QCOMPARE(store.calls[0].name, QStringLiteral("openai"));
            QCOMPARE(store.calls[0].value, key);
        }

        // An ini file in a temporary folder keeps the machine's own settings out of the test. The
        // folder is declared first so that it outlives the settings object, which writes pending
        // changes when it is destroyed.
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        r.store(settings);
        // Expected for the empty key rows too: finishing the wizard sets the flag, not giving a
        // key.
        QCOMPARE(settings.value(QStringLiteral("onboarding_complete")), QVariant(true));
    }

    // A key the store refuses keeps the wizard on its page with a warning;
    // unticking the box then finishes with the key kept in memory only.
    void storeFailureKeepsTheWizardOpen() {
        Store store;
        store.works = false;
        QString title, text;
        bool stillOpen = false;
        // The steps capture locals of this function by reference. These stay alive because
        // runOnboarding returns only after the last step has clicked Finish.
        whenModal<OnboardingWizard>([&](OnboardingWizard* wizard) {
            clickCheck(wizard->termsCheck);
            click(wizard->button(QWizard::NextButton));
            QTest::keyClicks(wizard->keyEdit, QStringLiteral("sk-prueba-123"));
            clickCheck(wizard->saveCheck);
            // Has to be queued before Finish is clicked, because that click does not return until
            // the warning is closed.
            whenModal<QMessageBox>([&, wizard](QMessageBox* box) {
                title = box->windowTitle();
                text = box->text();
                box->accept();
                // At this point the first click on Finish is still waiting for the box to close.
                // The zero timer puts the rest off until control is back in an event loop, so the
                // box can go away before the wizard is looked at and finished.
                QTimer::singleShot(0, [&, wizard] {
                    // Read before the second Finish, since that one closes the wizard.
                    stillOpen = wizard->isVisible() && wizard->currentPage() == wizard->keyPage;
                    clickCheck(wizard->saveCheck);
                    click(wizard->button(QWizard::FinishButton));
                });
            });
            click(wizard->button(QWizard::FinishButton));
        });
        const OnboardingResult r = runOnboarding(nullptr, store.hook());
        QCOMPARE(title, QStringLiteral("API"));
        QCOMPARE(text, QStringLiteral("No se pudo guardar en el almacén seguro. Desmarca guardar "
                                      "para mantenerla solo en memoria."));
        QVERIFY(stillOpen);
        // The single call is the refused one: with the box unticked, the second Finish does not
        // ask the store again.
        QCOMPARE(store.calls.size(), 1);
        QVERIFY(r.finished);
        QCOMPARE(r.key, QStringLiteral("sk-prueba-123"));
        // The result takes the box as it was at the Finish that succeeded, not at the refused one.
        QVERIFY(!r.saveKey);
        QVERIFY(!r.keyStored);
    }

    void cancellingLeavesOnboardingUnset_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel button") << "cancel";
        QTest::newRow("escape key") << "escape";
        QTest::newRow("window closed") << "close";
    }
    void cancellingLeavesOnboardingUnset() {
        QFETCH(QString, how);
        Store store;
        // Leaves from the second page with the terms accepted, a key typed and the box ticked, so
        // that a key returned or stored by mistake would show in the checks below.
        whenModal<OnboardingWizard>([how](OnboardingWizard* wizard) {
            clickCheck(wizard->termsCheck);
            click(wizard->button(QWizard::NextButton));
            QTest::keyClicks(wizard->keyEdit, QStringLiteral("sk-prueba-123"));
            clickCheck(wizard->saveCheck);
            if (how == QLatin1String("cancel"))
                click(wizard->button(QWizard::CancelButton));
            else if (how == QLatin1String("escape"))
                QTest::keyClick(wizard, Qt::Key_Escape);
            else
                wizard->close();
        });
        const OnboardingResult r = runOnboarding(nullptr, store.hook());
        QVERIFY(!r.finished);
        QVERIFY(r.key.isEmpty());
        QVERIFY(store.calls.isEmpty());
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        // Storing an unfinished result must leave the entry out altogether; a false written there
        // would fail the check as well.
        r.store(settings);
        QVERIFY(!settings.contains(QStringLiteral("onboarding_complete")));
    }

    void readTermsOpensTheCredits() {
        // The window's hook when it gives one...
        int shown = 0;
        OnboardingWizard wizard;
        // With the hook set the click only counts, so no modal box opens and no step has to be
        // queued.
        wizard.showAbout = [&] { ++shown; };
        QPushButton* read = nullptr;
        // The button is found by its Spanish text, so this lookup depends on the language set in
        // init.
        for (auto* b : wizard.introPage->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Leer condiciones y créditos")) read = b;
        QVERIFY(read);
        QVERIFY(read->minimumHeight() >= 36);
        wizard.show();
        click(read);
        QCOMPARE(shown, 1);

        // ...else the credits box itself, over the wizard.
        wizard.showAbout = nullptr;
        QString title;
        // Without the hook the click opens the box and blocks, so the step that reads its title
        // and closes it is queued beforehand.
        whenModal<AboutBox>([&](AboutBox* box) {
            title = box->windowTitle();
            box->accept();
        });
        click(read);
        QCOMPARE(title, QStringLiteral("Lumora · créditos y licencias"));
    }

    // ---- about box ------------------------------------------------------------

    void aboutShowsCreditsAndTheLogPath_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("es") << "es"
                            << "Lumora usa bibliotecas de código abierto"
                            << "\n\nRegistro técnico: ";
        QTest::newRow("en") << "en"
                            << "Lumora uses open-source libraries"
                            << "\n\nTechnical log: ";
    }
    void aboutShowsCreditsAndTheLogPath() {
        QFETCH(QString, language);
        QFETCH(QString, opening);
        QFETCH(QString, logLine);
        // Set before the box is built, overriding the Spanish from init.
        lumora_i18n::language() = language;
        const QString path = lumora::logPath();
        QVERIFY(path.endsWith(QStringLiteral("/Lumora.log")));
        AboutBox box(nullptr, path);
        // Plain text shows the credits and the path literally, with nothing in them read as
        // markup.
        QCOMPARE(box.textFormat(), Qt::PlainText);
        QVERIFY2(box.text().startsWith(opening), qPrintable(box.text()));
        QVERIFY2(box.text().endsWith(logLine + path), qPrintable(box.text()));
        // The path is simply appended, so the label checked above has to be the last part of the
        // translated credits text itself.
        QCOMPARE(box.text(), T(lumora::creditsText) + path);
        QVERIFY(box.text().contains(QStringLiteral("LGPL-2.1-or-later")));
        QVERIFY(box.text().contains(QStringLiteral("LGPL-3.0")));
        QCOMPARE(box.icon(), QMessageBox::Information);
        QCOMPARE(box.buttons().size(), 2);
        QCOMPARE(box.openFolderButton->text(), language == QLatin1String("en")
                                                   ? QStringLiteral("Open log folder")
                                                   : QStringLiteral("Abrir carpeta del registro"));
        QVERIFY(box.button(QMessageBox::Ok));
    }

    void aboutOpensTheLogFolder_data() {
        QTest::addColumn<bool>("folderButton");
        QTest::addColumn<bool>("openerWorks");
        QTest::newRow("folder button") << true << true;
        // The opener reports failure, yet run must still return, with the folder asked for exactly
        // once.
        QTest::newRow("folder that does not open is ignored") << true << false;
        QTest::newRow("OK opens nothing") << false << true;
    }
    void aboutOpensTheLogFolder() {
        QFETCH(bool, folderButton);
        QFETCH(bool, openerWorks);
        const QString path = lumora::logPath();
        AboutBox box(nullptr, path);
        QList<QUrl> opened;
        // Replaces the real opener, so the test starts no file manager and can read the address
        // that was asked for.
        box.openUrl = [&](const QUrl& url) {
            opened << url;
            return openerWorks;
        };
        whenModal<AboutBox>([folderButton](AboutBox* shown) {
            click(folderButton ? static_cast<QAbstractButton*>(shown->openFolderButton)
                               : shown->button(QMessageBox::Ok));
        });
        box.run();
        if (!folderButton) {
            QVERIFY(opened.isEmpty());
            return;
        }
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened[0].isLocalFile());
        // The address is that of the folder holding the log, not of the log file itself.
        QCOMPARE(opened[0].toLocalFile(), QFileInfo(path).absolutePath());
        QVERIFY(QFileInfo(opened[0].toLocalFile()).isDir());
    }
};

// Creates the QApplication and runs the private slots as tests. The moc file is included below
// because a class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TstOnboarding)
#include "tst_onboarding.moc"
