/*
 * Lets a settable function decide whether a wizard page is accepted.
 */
#include "ui/validated_page.h"

ValidatedPage::ValidatedPage(QWidget* parent) : QWizardPage(parent) {}

bool ValidatedPage::validatePage() { return validator ? validator() : true; }
