/*
 * Puts Qt's Spanish translation into the running application, reads the words off real dialogs,
 * then takes it out and checks that a new message box is back to "OK". The dialogs are built after
 * the installation, so they take their texts from it. A translator works for the whole
 * application, so one left in place would reach other tests in the same process.
 */
#include "workspace/app/qt_translation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace qz {
namespace {

// The standard dialogs speak Spanish once Qt's translation is in: message box buttons and the
// file dialog's own words.
TEST(QtTranslation, StandardDialogsSpeakSpanish) {
    QTranslator* translator = install_qt_spanish(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "qtbase_es not found";
    EXPECT_EQ(translator->parent(), QCoreApplication::instance());

    QMessageBox box(QMessageBox::Question, "Cambios sin guardar", "¿Guardar?",
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } buttons[] = {{QMessageBox::Ok, "&Aceptar"},
                   {QMessageBox::Cancel, "&Cancelar"},
                   {QMessageBox::Yes, "&Sí"},
                   {QMessageBox::No, "&No"}};
    // The "&" of the keyboard shortcut is taken out on both sides, so only the words count.
    for (const auto& b : buttons)
        EXPECT_EQ(box.button(b.button)->text().remove('&'), QString::fromUtf8(b.text).remove('&'))
            << b.text;

    QFileDialog dialog(nullptr, "Guardar");
    // Only Qt's own dialog is made of child widgets whose labels can be searched.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    EXPECT_FALSE(labels.filter("File name").size()) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.filter("nombre", Qt::CaseInsensitive).size() ||
                labels.filter("archivo", Qt::CaseInsensitive).size())
        << labels.join(" | ").toStdString();

    // The file list's type column, which the Spanish file leaves in English.
    EXPECT_EQ(
        QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
        "Carpeta");

    // The application is the translator's parent, but deleting it by hand is fine: a QObject
    // leaves its parent's children when destroyed.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    EXPECT_EQ(QMessageBox(QMessageBox::Question, "t", "x", QMessageBox::Ok)
                  .button(QMessageBox::Ok)
                  ->text()
                  .remove('&'),
              "OK");
}

}  // namespace
}  // namespace qz
