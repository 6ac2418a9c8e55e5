/*
 * Builds a dialogue of three titled groups, each a form of captioned fields, above a Close button.
 * The constructor does all the work and ignores the pointers the two helpers return, so code that
 * is to fill or read a field must first keep its pointer.
 */
#include "app/PropUnit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

QLineEdit* AddLine(QFormLayout* form, const QString& caption)
{
    auto* edit = new QLineEdit;
    // The field is made without a parent; adding the row gives it to the group box that holds the
    // form, which then deletes it.
    form->addRow(caption, edit);
    return edit;
}

QPlainTextEdit* AddText(QFormLayout* form, const QString& caption)
{
    auto* edit = new QPlainTextEdit;
    // Without this, Tab would type a tab character into the text instead of moving to the next
    // field.
    edit->setTabChangesFocus(true);
    // Room for three lines plus 12 pixels for frame and margins: a line spacing of 15 gives 57.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 3 + 12);
    form->addRow(caption, edit);
    return edit;
}

}  // namespace

TPropForm::TPropForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PropForm"));
    setWindowTitle(QStringLiteral("Properties"));

    auto* project = new QGroupBox(QStringLiteral("Project"), this);
    auto* projectForm = new QFormLayout(project);
    AddLine(projectForm, QStringLiteral("Project name"));
    AddLine(projectForm, QStringLiteral("Additional"));

    auto* parties = new QGroupBox(QStringLiteral("Parties"), this);
    auto* partiesForm = new QFormLayout(parties);
    AddText(partiesForm, QStringLiteral("Customer"));
    AddText(partiesForm, QStringLiteral("Setup engineer"));
    AddText(partiesForm, QStringLiteral("Tuner"));
    AddText(partiesForm, QStringLiteral("Engineering\nsignatory"));

    auto* approval = new QGroupBox(QStringLiteral("Approval"), this);
    auto* approvalForm = new QFormLayout(approval);
    AddLine(approvalForm, QStringLiteral("Emissions test date"));
    AddLine(approvalForm, QStringLiteral("Emissions test site"));
    AddLine(approvalForm, QStringLiteral("Emissions test ID"));
    AddLine(approvalForm, QStringLiteral("Modification plate #"));
    AddLine(approvalForm, QStringLiteral("Date of approval"));
    approvalForm->addRow(new QCheckBox(QStringLiteral("Locked")));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so the box reports it as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(project);
    layout->addWidget(parties);
    layout->addWidget(approval);
    layout->addWidget(buttons);
}
