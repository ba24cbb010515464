/*
 * Implements the prompt interface with modal QMessageBox dialogs parented to the application's
 * active window. Both calls map the message kind to a box icon and use the application display
 * name when the caption is empty. Ask also turns the button set into standard buttons and maps the
 * pressed button back to an answer.
 */
#include "app/WidgetPrompt.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::Icon IconFor(TMessageKind kind) {
    switch (kind) {
    case TMessageKind::Information:
        return QMessageBox::Information;
    case TMessageKind::Warning:
        return QMessageBox::Warning;
    case TMessageKind::Error:
        return QMessageBox::Critical;
    case TMessageKind::Confirmation:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the four listed kinds, and the box then shows no icon.
    return QMessageBox::NoIcon;
}

QString CaptionOr(const QString& caption) {
    return caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
}

} // namespace

void TWidgetPrompt::ShowMessage(const QString& text, TMessageKind kind, const QString& caption) {
    QMessageBox box(IconFor(kind), CaptionOr(caption), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

TPromptAnswer TWidgetPrompt::Ask(const QString& text, TPromptButtons buttons, TMessageKind kind,
                                 const QString& caption) {
    // Ok is the start value, so a button set outside the four cases still gets one button.
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    switch (buttons) {
    case TPromptButtons::Ok:
        standard = QMessageBox::Ok;
        break;
    case TPromptButtons::OkCancel:
        standard = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case TPromptButtons::YesNo:
        standard = QMessageBox::Yes | QMessageBox::No;
        break;
    case TPromptButtons::YesNoCancel:
        standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    QMessageBox box(IconFor(kind), CaptionOr(caption), text, standard, QApplication::activeWindow());
    // Any result other than Yes, No or Cancel, Ok included, comes back as Ok.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TPromptAnswer::Yes;
    case QMessageBox::No:
        return TPromptAnswer::No;
    case QMessageBox::Cancel:
        return TPromptAnswer::Cancel;
    default:
        return TPromptAnswer::Ok;
    }
}
