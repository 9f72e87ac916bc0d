#pragma once

#include <QWizardPage>
#include <functional>

// A wizard page whose acceptance is decided by a function: the wizard asks
// it when the operator goes forwards from the page or finishes on it.
// GUI thread only.
class ValidatedPage : public QWizardPage {
    Q_OBJECT

public:
    explicit ValidatedPage(QWidget* parent = nullptr);

    // Empty accepts every attempt.
    std::function<bool()> validator;

    bool validatePage() override;

    // The wizard that builds the page registers its fields.
    using QWizardPage::registerField;
};
